/*
 * Encodes QVariant values into a tagged byte format and decodes them back, and builds method calls
 * and responses on top of it. Writer appends a tag byte per value, then a fixed-width number, a
 * size-prefixed byte run or a counted run of nested values; Reader walks the same layout from a
 * position and fails on any byte that does not fit. Numbers are copied in the host's byte order
 * and doubles are aligned to 8 bytes from the start of the whole buffer, so reading must start at
 * the same first byte the writing did. A call is two values in a row; a response is a kind byte
 * followed by its values.
 */
#include "platform/engine/standard_codec.h"

#include <QMetaType>
#include <QStringList>
#include <cstring>

namespace engine {
namespace {

// The tag values are fixed by the format on both ends; any other tag byte fails decoding.
enum Tag : quint8 {
    tagNull = 0,
    tagTrue = 1,
    tagFalse = 2,
    tagInt32 = 3,
    tagInt64 = 4,
    tagFloat64 = 6,
    tagString = 7,
    tagBytes = 8,
    tagList = 12,
    tagMap = 13,
};

// Nesting deeper than this is refused rather than risking the stack on hostile input.
constexpr int maxDepth = 64;

class Writer {
public:
    QByteArray out;

    void byte(quint8 b) { out.append(char(b)); }
    template <typename N>
    void raw(N n) {
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
    }
    void align(int to) {
        while (out.size() % to != 0) byte(0);
    }
    // Sizes under 254 take one byte; 254 marks a following 16-bit size and 255 a 32-bit one, so
    // 300 is written as 254 then two bytes, and 70000 as 255 then four bytes.
    void size(qsizetype n) {
        if (n < 254) {
            byte(quint8(n));
        } else if (n <= 0xffff) {
            byte(254);
            raw(quint16(n));
        } else {
            byte(255);
            raw(quint32(n));
        }
    }
    void bytes(const QByteArray& b) {
        size(b.size());
        out.append(b);
    }

    // Returns false for any value the format cannot carry, leaving out partly written; the callers
    // then discard the buffer.
    bool value(const QVariant& v, int depth) {
        // The top-level value is depth 0, so containers may nest 64 levels below it and one more
        // is refused.
        if (depth > maxDepth) return false;
        if (!v.isValid()) {
            byte(tagNull);
            return true;
        }
        switch (v.typeId()) {
        case QMetaType::Bool: byte(v.toBool() ? tagTrue : tagFalse); return true;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar: {
            // Every signed integer type goes the shortest way: 5 becomes tag 3 and four bytes,
            // 3000000000 tag 4 and eight bytes.
            const qint64 n = v.toLongLong();
            if (n >= INT32_MIN && n <= INT32_MAX) {
                byte(tagInt32);
                raw(qint32(n));
            } else {
                byte(tagInt64);
                raw(n);
            }
            return true;
        }
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const quint64 n = v.toULongLong();
            // Unsigned values above the largest signed 64-bit number have no tag and are refused.
            if (n > quint64(INT64_MAX)) return false;
            byte(tagInt64);
            raw(qint64(n));
            return true;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            byte(tagFloat64);
            // The padding falls after the tag: a double at the start of a buffer takes the tag,
            // seven zero bytes, then eight bytes, sixteen in all.
            align(8);
            raw(v.toDouble());
            return true;
        case QMetaType::QString:
            byte(tagString);
            bytes(v.toString().toUtf8());
            return true;
        case QMetaType::QByteArray:
            byte(tagBytes);
            bytes(v.toByteArray());
            return true;
        // A string list is written as a plain list of strings, so it decodes as a QVariantList.
        case QMetaType::QStringList: {
            const auto list = v.toStringList();
            byte(tagList);
            size(list.size());
            for (const auto& s : list) {
                byte(tagString);
                bytes(s.toUtf8());
            }
            return true;
        }
        case QMetaType::QVariantList: {
            const auto list = v.toList();
            byte(tagList);
            size(list.size());
            for (const auto& item : list)
                if (!value(item, depth + 1)) return false;
            return true;
        }
        case QMetaType::QVariantMap:
        // A hash is converted to a map first, so its entries go out in key order; every key is
        // written as a tagged string.
        case QMetaType::QVariantHash: {
            const auto map = v.toMap();
            byte(tagMap);
            size(map.size());
            for (auto it = map.begin(); it != map.end(); ++it) {
                byte(tagString);
                bytes(it.key().toUtf8());
                if (!value(it.value(), depth + 1)) return false;
            }
            return true;
        }
        // A null pointer and an invalid variant both encode as null, and both decode as an invalid
        // variant.
        case QMetaType::Nullptr: byte(tagNull); return true;
        default: return false;
        }
    }
};

class Reader {
public:
    explicit Reader(const QByteArray& in) : in_(in) {}

    // Decoders check this after the last value, so trailing bytes make the input malformed.
    bool atEnd() const { return pos_ == in_.size(); }

    bool byte(quint8& b) {
        if (pos_ + 1 > in_.size()) return false;
        b = quint8(in_[pos_++]);
        return true;
    }
    template <typename N>
    bool raw(N& n) {
        // Each read checks the bytes left first, so truncated input fails rather than reading past
        // the end.
        if (pos_ + qsizetype(sizeof n) > in_.size()) return false;
        std::memcpy(&n, in_.constData() + pos_, sizeof n);
        pos_ += sizeof n;
        return true;
    }
    bool align(int to) {
        while (pos_ % to != 0) {
            quint8 pad;
            if (!byte(pad)) return false;
        }
        return true;
    }
    bool size(qsizetype& n) {
        quint8 b;
        if (!byte(b)) return false;
        if (b < 254) {
            n = b;
        } else if (b == 254) {
            quint16 s;
            if (!raw(s)) return false;
            n = s;
        } else {
            quint32 s;
            if (!raw(s)) return false;
            n = s;
        }
        return true;
    }
    bool bytes(QByteArray& b) {
        qsizetype n;
        // A size larger than what remains fails before anything is copied.
        if (!size(n) || n > in_.size() - pos_) return false;
        b = in_.mid(pos_, n);
        pos_ += n;
        return true;
    }
    bool string(QString& s) {
        QByteArray b;
        if (!bytes(b)) return false;
        s = QString::fromUtf8(b);
        return true;
    }

    bool value(QVariant& v, int depth) {
        if (depth > maxDepth) return false;
        quint8 tag;
        if (!byte(tag)) return false;
        switch (tag) {
        case tagNull: v = QVariant(); return true;
        case tagTrue: v = true; return true;
        case tagFalse: v = false; return true;
        case tagInt32: {
            qint32 n;
            if (!raw(n)) return false;
            // Both integer widths decode as a 64-bit integer, so an int sent through the codec
            // comes back as qint64.
            v = qint64(n);
            return true;
        }
        case tagInt64: {
            qint64 n;
            if (!raw(n)) return false;
            v = n;
            return true;
        }
        case tagFloat64: {
            double d;
            // The reader skips the same padding the writer added, counted from the start of the
            // input.
            if (!align(8) || !raw(d)) return false;
            v = d;
            return true;
        }
        case tagString: {
            QString s;
            if (!string(s)) return false;
            v = s;
            return true;
        }
        case tagBytes: {
            QByteArray b;
            if (!bytes(b)) return false;
            v = b;
            return true;
        }
        case tagList: {
            qsizetype n;
            // Every item takes at least one byte, so a count past the rest is malformed.
            if (!size(n) || n > in_.size() - pos_) return false;
            QVariantList list;
            list.reserve(n);
            for (qsizetype i = 0; i < n; ++i) {
                QVariant item;
                if (!value(item, depth + 1)) return false;
                list.append(std::move(item));
            }
            v = list;
            return true;
        }
        case tagMap: {
            qsizetype n;
            // The same bound as for lists: each entry takes at least one byte.
            if (!size(n) || n > in_.size() - pos_) return false;
            QVariantMap map;
            for (qsizetype i = 0; i < n; ++i) {
                quint8 keyTag;
                QString key;
                QVariant item;
                // Keys must be tagged strings; a key of any other type makes the whole input
                // malformed, and a repeated key keeps its last value.
                if (!byte(keyTag) || keyTag != tagString || !string(key) || !value(item, depth + 1)) return false;
                map.insert(key, std::move(item));
            }
            v = map;
            return true;
        }
        default: return false;
        }
    }

private:
    // Only a reference is held, so the input array must outlive the reader.
    const QByteArray& in_;
    qsizetype pos_ = 0;
};

}  // namespace

bool isCodecValue(const QVariant& value) {
    Writer w;
    // Encodes into a throwaway buffer only to learn whether the value fits the format.
    return w.value(value, 0);
}

std::optional<QByteArray> encodeValue(const QVariant& value) {
    Writer w;
    if (!w.value(value, 0)) return std::nullopt;
    return w.out;
}

std::optional<QVariant> decodeValue(const QByteArray& bytes) {
    Reader r(bytes);
    QVariant v;
    if (!r.value(v, 0) || !r.atEnd()) return std::nullopt;
    return v;
}

std::optional<QByteArray> encodeMethodCall(const MethodCall& call) {
    Writer w;
    // A call is two top-level values back to back: the method name as a string, then the
    // arguments.
    if (!w.value(call.method, 0) || !w.value(call.arguments, 0)) return std::nullopt;
    return w.out;
}

std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes) {
    Reader r(bytes);
    QVariant method, arguments;
    // The method must decode as a string, and nothing may follow the arguments.
    if (!r.value(method, 0) || method.typeId() != QMetaType::QString || !r.value(arguments, 0) || !r.atEnd())
        return std::nullopt;
    return MethodCall{method.toString(), arguments};
}

std::optional<QByteArray> encodeResponse(const MethodResponse& response) {
    Writer w;
    switch (response.kind) {
    // Not-implemented is the empty byte array; success starts with kind byte 0, error with 1.
    case MethodResponse::Kind::notImplemented: return QByteArray();
    case MethodResponse::Kind::success:
        w.byte(0);
        if (!w.value(response.value, 0)) return std::nullopt;
        return w.out;
    case MethodResponse::Kind::error:
        w.byte(1);
        // Code and message are strings or null at depth 0, which always encode, so only details
        // can fail; a null message goes out as null, not as an empty string.
        w.value(response.code, 0);
        w.value(response.message.isNull() ? QVariant() : QVariant(response.message), 0);
        if (!w.value(response.details, 0)) return std::nullopt;
        return w.out;
    }
    return std::nullopt;
}

std::optional<MethodResponse> decodeResponse(const QByteArray& bytes) {
    // Empty input is not-implemented; otherwise a first byte exists, so the unchecked byte read
    // below always succeeds.
    if (bytes.isEmpty()) return MethodResponse::notImplemented();
    Reader r(bytes);
    quint8 kind = 0;
    r.byte(kind);
    if (kind == 0) {
        QVariant value;
        if (!r.value(value, 0) || !r.atEnd()) return std::nullopt;
        return MethodResponse::success(value);
    }
    if (kind == 1) {
        QVariant code, message, details;
        if (!r.value(code, 0) || code.typeId() != QMetaType::QString || !r.value(message, 0) || !r.value(details, 0) ||
            !r.atEnd())
            return std::nullopt;
        // The message may be null or a string; a null one comes back as a null QString, keeping
        // the distinction the encoder made.
        if (message.isValid() && message.typeId() != QMetaType::QString) return std::nullopt;
        return MethodResponse::error(code.toString(), message.toString(), details);
    }
    // Any kind byte other than 0 and 1 is malformed.
    return std::nullopt;
}

}  // namespace engine
