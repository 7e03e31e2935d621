/*
 * Holds the process-wide type table and its lookups. Insert takes ownership of a finished TypeInfo
 * and indexes it by name and by C++ type. Entries are not removed, so a pointer returned by Find
 * lasts as long as the table.
 */
#include "platform/core/Registry.h"

#include <mutex>

namespace kelvo {
namespace {

struct Tables {
    std::mutex mutex;
    // Held by unique_ptr so that each TypeInfo keeps its address when the vector grows; both maps
    // point at these objects.
    std::vector<std::unique_ptr<TypeInfo>> types;
    std::unordered_map<std::string, const TypeInfo*> byName;
    std::unordered_map<std::type_index, const TypeInfo*> byType;
};

Tables& GetTables() {
    // Created on first use, so registration from static initialisers works whatever their order.
    static Tables tables;
    return tables;
}

}  // namespace

const FieldInfo* TypeInfo::FindField(std::string_view fieldName) const {
    for (const auto& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

const OperationInfo* TypeInfo::FindOperation(std::string_view operationName) const {
    for (const auto& o : operations)
        if (o.name == operationName) return &o;
    return nullptr;
}

void Registry::Insert(std::unique_ptr<TypeInfo> info) {
    auto& t = GetTables();
    std::lock_guard lock(t.mutex);
    // Registering a type again keeps the first table, so module set-up may run more than once.
    if (t.byName.count(info->name) || t.byType.count(info->type)) return;
    // Both maps are filled before the move, which leaves info null.
    t.byName.emplace(info->name, info.get());
    t.byType.emplace(info->type, info.get());
    t.types.push_back(std::move(info));
}

const TypeInfo* Registry::Find(std::string_view name) {
    auto& t = GetTables();
    std::lock_guard lock(t.mutex);
    auto it = t.byName.find(std::string(name));
    return it == t.byName.end() ? nullptr : it->second;
}

const TypeInfo* Registry::Find(std::type_index type) {
    auto& t = GetTables();
    std::lock_guard lock(t.mutex);
    auto it = t.byType.find(type);
    return it == t.byType.end() ? nullptr : it->second;
}

}  // namespace kelvo
