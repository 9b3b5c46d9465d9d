/* The head of every module as plug-ins see it: the first fields of the
   application's ModuleRec, in this order and packed to 2 bytes. Plain C, so
   that plug-in code can include it as it is. */
#pragma once

#include <stdint.h>

struct ModuleRec;

#pragma pack(push, 2)
struct PluginModuleRec {
    struct ModuleRec* next; /* the next module of the application's list; plug-ins leave it alone */
    uint32_t pluginID;      /* 'Mid0', 'Mid1', ...: the event class of the module's events */
    uint32_t moduleType;    /* 'Plug' for a plug-in */
};
#pragma pack(pop)

typedef struct PluginModuleRec* PluginModulePtr;

#ifdef __cplusplus
static_assert(sizeof(PluginModuleRec) == sizeof(void*) + 8, "PluginModuleRec layout");
#endif
