#pragma once
// Helpers for the link's cJSON trees: owned trees, cJSON's formatted print, items through the
// link's item functions.
#include "network/cnt_net.h"

#include <cjson/cJSON.h>

#include <memory>

namespace cntjson {

using Json = std::unique_ptr<cJSON, void (*)(cJSON*)>;

inline Json Object() { return Json(cJSON_CreateObject(), cJSON_Delete); }
inline Json Parse(const QByteArray& text) { return Json(cJSON_Parse(text.constData()), cJSON_Delete); }

inline QByteArray Print(const cJSON* root)
{
    char* text = cJSON_Print(root);
    const QByteArray out(text ? text : "");
    cJSON_free(text);
    return out;
}

inline void Num(cJSON* o, const char* key, qint64 v) { CNT_Net::ccJSON_AddItemToObject(o, key, long(v)); }
template <class S>
void Str(cJSON* o, const char* key, const S& v)
{
    CNT_Net::ccJSON_AddItemToObject(o, key, v);
}

}  // namespace cntjson
