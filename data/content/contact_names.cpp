/*
 * Reads the user's contact names from account data and writes them back. fromJson keeps the whole
 * object read and parses its valid entries into names and order. withName returns changed copies,
 * and toJson rebuilds the contacts object from order, starting each entry from the one read so
 * that its unknown keys survive. Check writable before writing, because toJson always sets v to 1.
 */
#include "data/content/contact_names.h"

#include "platform/json/json.h"

ContactNames ContactNames::fromJson(const boost::json::object& content) {
    ContactNames out;
    out.content = content;
    const auto* contacts = content.if_contains("contacts");
    if (!contacts || !contacts->is_object()) return out;
    // Entries that are not objects, or whose trimmed first name is empty, are skipped, so the next
    // toJson drops them.
    for (const auto& entry : contacts->as_object()) {
        if (!entry.value().is_object()) continue;
        const auto& o = entry.value().as_object();
        const auto* first = o.if_contains("first_name");
        if (!first || !first->is_string()) continue;
        ContactName name;
        name.firstName = json::toQString(first->as_string()).trimmed();
        if (name.firstName.isEmpty()) continue;
        if (const auto* last = o.if_contains("last_name"); last && last->is_string())
            name.lastName = json::toQString(last->as_string()).trimmed();
        const QString userId = json::toQString(entry.key());
        // If a user id comes again, it keeps its first place in order and the later name replaces
        // the earlier one.
        if (!out.names.contains(userId)) out.order.append(userId);
        out.names.insert(userId, name);
    }
    return out;
}

boost::json::object ContactNames::toJson() const {
    boost::json::object out = content;
    out["v"] = 1;
    const boost::json::object* earlier = nullptr;
    if (const auto* c = content.if_contains("contacts"); c && c->is_object()) earlier = &c->as_object();
    boost::json::object contacts;
    for (const QString& userId : order) {
        const auto it = names.constFind(userId);
        if (it == names.constEnd()) continue;
        const auto key = json::fromQString(userId);
        boost::json::object entry;
        if (earlier)
            if (const auto* e = earlier->if_contains(key); e && e->is_object()) entry = e->as_object();
        entry["first_name"] = json::toValue(it->firstName);
        entry["last_name"] = json::toValue(it->lastName);
        contacts[key] = std::move(entry);
    }
    out["contacts"] = std::move(contacts);
    return out;
}

ContactNames ContactNames::withName(const QString& userId, const std::optional<ContactName>& name) const {
    ContactNames next = *this;
    if (name) {
        // Setting an id that already exists keeps its place; removing an id takes it out of both
        // names and order.
        if (!next.names.contains(userId)) next.order.append(userId);
        next.names.insert(userId, *name);
    } else {
        next.names.remove(userId);
        next.order.removeAll(userId);
    }
    return next;
}

bool ContactNames::writable() const {
    const auto* v = content.if_contains("v");
    // Content without v counts as writable; an integer 0 or 1 passes, while 1.0 stored as a double
    // does not.
    if (!v) return true;
    if (v->is_int64()) return v->as_int64() < 2;
    if (v->is_uint64()) return v->as_uint64() < 2;
    return false;
}

namespace contact_names {

ContactName splitName(const QString& typed) {
    const QString text = typed.trimmed();
    // Only the first space splits: "Li  Wei" gives first "Li" and last "Wei", and "Cher" gives
    // first "Cher" with an empty last name.
    const int blank = text.indexOf(u' ');
    if (blank < 0) return ContactName{text, QString()};
    return ContactName{text.left(blank), text.mid(blank + 1).trimmed()};
}

}  // namespace contact_names
