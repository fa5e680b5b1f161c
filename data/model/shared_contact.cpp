/*
 * Reads a shared contact from the own "com.ravlen.contact" object or, when that key is absent or
 * null, from the Telegram bridge's object after renaming its fields to the own keys. Each text is
 * made one line and cut to its limit, and a contact needs a valid Matrix id or a phone of more
 * than two digits. contactContent writes it back as an m.text message carrying toJson's object.
 */
#include "data/model/shared_contact.h"

#include "data/text/text_cut.h"
#include "platform/json/json.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int nameLimit = 64;
constexpr int phoneLimit = 32;
constexpr int mxidLimit = 255;
constexpr int peerLimit = 20;

// A text made one line and cut; any other value gives "".
QString cleaned(const boost::json::value* value, int limit) {
    const auto text = json::readString(value);
    return text.ok() ? text_cut::cutText(text.value->simplified(), limit) : QString();
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// "@", a part, ":", a part, then an optional ":" and port, with no colons or white space in the
// parts: "@a:b:443" matches, "@a" and "" do not.
bool isValidMxid(const QString& mxid) {
    // White space as Unicode counts it (with U+FEFF), not just ASCII; the end
    // is the very end of the text.
    static const QRegularExpression pattern(uR"(\A@[^:\s\x{FEFF}]+:[^:\s\x{FEFF}]+(:[0-9]+)?\z)"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(mxid).hasMatch();
}

}  // namespace

QString SharedContact::name() const {
    return lastName.isEmpty() ? firstName : firstName + u' ' + lastName;
}

std::optional<SharedContact> SharedContact::of(const boost::json::object& content) {
    boost::json::object fields;
    const auto* own = content.if_contains("com.ravlen.contact");
    if (own && !own->is_null()) {
        // A present own key that is not an object refuses the contact without trying the bridged
        // one.
        if (!own->is_object()) return std::nullopt;
        fields = own->get_object();
    } else {
        const auto* bridged = content.if_contains("fi.mau.telegram.contact");
        if (!bridged || bridged->is_null() || !bridged->is_object()) return std::nullopt;
        const auto& tg = bridged->get_object();
        if (const auto* v = tg.if_contains("first_name")) fields["first_name"] = *v;
        if (const auto* v = tg.if_contains("last_name")) fields["last_name"] = *v;
        if (const auto* v = tg.if_contains("phone_number")) fields["phone"] = *v;
        const auto userId = json::readInt(tg, "user_id");
        // A zero, negative or unreadable user id gives no peer.
        if (userId.ok() && *userId.value > 0) fields["peer"] = json::toValue(QString::number(*userId.value));
    }

    QString first = cleaned(fields.if_contains("first_name"), nameLimit);
    QString last = cleaned(fields.if_contains("last_name"), nameLimit);
    const QString phone = cleaned(fields.if_contains("phone"), phoneLimit);
    // A contact with only a last name shows it as the first.
    if (first.isEmpty()) {
        first = last;
        last.clear();
    }
    const QString mxid = cleaned(fields.if_contains("mxid"), mxidLimit);
    const QString peer = cleaned(fields.if_contains("peer"), peerLimit);

    const bool mxidValid = isValidMxid(mxid);
    const auto phoneDigits = std::count_if(phone.begin(), phone.end(), isAsciiDigit);
    // With no valid Matrix id, a phone such as "+1 2" (two digits) refuses the contact.
    if (!mxidValid && phoneDigits <= 2) return std::nullopt;
    if (first.isEmpty()) {
        // A valid Matrix id alone is not enough: with neither a name nor a phone there is no
        // contact.
        if (phone.isEmpty()) return std::nullopt;
        first = shared_contact::shownPhone(phone);
    }
    // The peer is kept only when every character is an ASCII digit.
    const bool peerValid = !peer.isEmpty() && std::all_of(peer.begin(), peer.end(), isAsciiDigit);
    return SharedContact{first, last, phone, peerValid ? std::optional(peer) : std::nullopt,
                         mxidValid ? std::optional(mxid) : std::nullopt};
}

boost::json::object SharedContact::toJson() const {
    boost::json::object o;
    // first_name is always written, the rest only when present, under the keys that of reads from
    // the own object.
    o["first_name"] = json::toValue(firstName);
    if (!lastName.isEmpty()) o["last_name"] = json::toValue(lastName);
    if (!phone.isEmpty()) o["phone"] = json::toValue(phone);
    if (peer) o["peer"] = json::toValue(*peer);
    if (mxid) o["mxid"] = json::toValue(*mxid);
    return o;
}

namespace shared_contact {

QString shownPhone(const QString& phone) {
    // Ten to fifteen digits with no leading zero gain a "+", e.g. "1234567890" becomes
    // "+1234567890"; text with a plus, spaces or a leading zero is left as it is.
    static const QRegularExpression plain(uR"(\A[1-9][0-9]{9,14}\z)"_s);
    return plain.match(phone).hasMatch() ? u'+' + phone : phone;
}

QString contactBody(const SharedContact& contact) {
    QString body = contact.name();
    if (!contact.phone.isEmpty()) body += u'\n' + shownPhone(contact.phone);
    return body;
}

boost::json::object contactContent(const SharedContact& contact) {
    return {
        {"msgtype", "m.text"},
        {"body", json::toValue(contactBody(contact))},
        {"com.ravlen.contact", contact.toJson()},
    };
}

}  // namespace shared_contact
