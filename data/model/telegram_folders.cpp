/*
 * Converts between the bridge's Telegram folder list and TelegramFolders. Reading reshapes each
 * entry into generic folder JSON with a "tg-" id and the title as name, lets ChatFolder::tryParse
 * validate it, and keeps per-folder missing counts and a clamped all_at; writing reverses the id
 * and name mapping.
 */
#include "data/model/telegram_folders.h"

#include "platform/json/json.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString idPrefix = u"tg-"_s;

}  // namespace

TelegramFolders TelegramFolders::fromJson(const boost::json::object& object) {
    TelegramFolders out;
    if (const auto* list = json::readArray(object, "folders")) {
        for (const auto& entry : *list) {
            const auto* o = entry.if_object();
            if (!o) continue;
            const auto number = json::readInt(*o, "id");
            const auto title = json::readString(*o, "title");
            // Entries without a numeric id or a non-empty title are skipped.
            if (!number.ok() || !title.ok() || title.value->isEmpty()) continue;
            boost::json::object shape;
            shape["id"] = json::toValue(idPrefix + QString::number(*number.value));
            shape["name"] = json::toValue(*title.value);
            // Only these rule keys are carried over; any other field of the entry is dropped.
            for (const char* key : {"include", "exclude", "chats", "excluded_chats", "pinned"})
                if (const auto* v = o->if_contains(key)) shape[key] = *v;
            auto folder = ChatFolder::tryParse(shape);
            if (!folder) continue;
            const auto missing = json::readInt(*o, "missing");
            if (missing.ok() && *missing.value > 0)
                out.missing[folder->id] = int(std::min<qint64>(*missing.value, 1 << 30));
            out.folders.append(std::move(*folder));
        }
    }
    const auto allAt = json::readInt(object, "all_at");
    // all_at is clamped to 0 through the folder count; e.g. 9 with three folders gives 3, and an
    // absent value gives 0.
    out.allAt = allAt.ok() ? int(std::clamp<qint64>(*allAt.value, 0, out.folders.size())) : 0;
    out.contacts = chat_folders::strings(object.if_contains("contacts"));
    return out;
}

boost::json::object TelegramFolders::toJson() const {
    boost::json::array list;
    for (const auto& folder : folders) {
        boost::json::object o;
        // Strips the "tg-" prefix and writes the number back, so "tg-7" becomes 7.
        o["id"] = folder.id.mid(idPrefix.size()).toLongLong();
        o["title"] = json::toValue(folder.name);
        // The remaining folder fields are copied; id and name were already written under the
        // bridge's keys.
        for (const auto& kv : folder.toJson())
            if (kv.key() != "id" && kv.key() != "name") o[kv.key()] = kv.value();
        if (const int m = missing.value(folder.id); m > 0) o["missing"] = m;
        list.push_back(std::move(o));
    }
    boost::json::array contactList;
    for (const auto& c : contacts) contactList.push_back(json::toValue(c));
    return boost::json::object{{"folders", std::move(list)}, {"all_at", allAt}, {"contacts", std::move(contactList)}};
}

namespace telegram_folders {

TelegramFolders decodeTelegramFolders(const std::optional<QString>& text) {
    // Absent or unparsable text gives empty folders rather than an error.
    if (!text) return {};
    const auto object = json::parseObject(*text);
    return object ? TelegramFolders::fromJson(*object) : TelegramFolders{};
}

QString encodeTelegramFolders(const TelegramFolders& folders) {
    return json::writeString(folders.toJson());
}

}  // namespace telegram_folders
