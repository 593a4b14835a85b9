/* The binary contract between the host and a weapon plug-in.
   Plain C: records are laid out exactly as the host lays them out, and on
   i386 every field is one 32-bit word. Include this header everywhere a
   host record is touched; never redeclare a record elsewhere. */
#ifndef FRAME_HOST_CONTRACT_H
#define FRAME_HOST_CONTRACT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostTable HostTable;
typedef struct Entity Entity;
typedef struct InventoryItem InventoryItem;

/* A function the host calls by its registered name (select, give). */
typedef void (*HostFunction)(HostTable* host, Entity* player);
/* Called when `other` touches `self`; `other` is the world for geometry. */
typedef void (*TouchFunction)(HostTable* host, Entity* self, Entity* other);
/* think, hurt and die share one shape. */
typedef void (*ThinkFunction)(HostTable* host, Entity* self);
/* An item's fire callback; the first argument is never read. */
typedef void (*ItemUseFunction)(void* unused, HostTable* host, Entity* player);
/* An item's message handler: `name` is compared ignoring case; the type of
   `data` depends on the name (see DeathPair below). */
typedef int32_t (*ItemMessageFunction)(HostTable* host, InventoryItem* item, const char* name,
                                       void* data);

typedef struct TraceResult {
    int32_t reserved_a[4];
    /* Part of the line travelled; exactly 1.0 means nothing was hit. */
    float fraction;
    float end_position[3];
    int32_t reserved_b[3];
    /* The entity hit (the world for level geometry), or null. */
    Entity* hit_entity;
} TraceResult;

typedef struct ClientRecord {
    float attack_finished;   /* earliest time the weapon may fire again */
    float rocket_jump_until; /* self-damage before this prints the rocket-jump line */
    float protect_until;     /* players lose no health until then */
    int32_t damage_flags;    /* 1: no health loss (players); 2: damage tripled */
    int32_t item_flags;      /* low eight bits cleared when armour runs out */
    float armor;
    float armor_absorb; /* fraction of each hit the armour takes */
    int32_t anim_first; /* view-weapon animation, frame indices */
    int32_t anim_last;
    float anim_interval;
    int32_t shots_fired;
    int32_t shots_hit;
} ClientRecord;

struct InventoryItem {
    char* name; /* heap copy of the classname; the host finds items by it */
    ItemUseFunction use;
    ItemMessageFunction message;
    uint32_t reserved[3]; /* zero; never read or written by a plug-in */
    InventoryItem* ammo;  /* quarnel weapon: the ammunition of its current mode */
};

/* The quarnel plug-in's items carry one more word. */
typedef struct QuarnelItem {
    InventoryItem item;
    /* Ammunition: the rounds held. Weapon: the ammo mode, 1 pulse, 0 cordite. */
    int32_t count;
} QuarnelItem;

/* Data of "death_msg" and "suicide_msg". */
typedef struct DeathPair {
    Entity* attacker;
    Entity* victim;
} DeathPair;

struct Entity {
    const char* classname;
    int32_t model_index; /* set by host_SetModel */
    Entity* anim_driver; /* a player's animation driver, or null */
    Entity* owner;       /* the player a bolt, grenade, driver or touch entity serves */
    int32_t inventory;   /* handle for host_InventoryFind / host_InventoryAdd */
    const char* model;   /* null hides the entity */
    int32_t movetype;    /* 0 none, 5 fly, 6 toss, 7 push, 9 fly-missile, 10 bounce */
    float absmin[3];
    float absmax[3];
    float mins[3];
    float maxs[3];
    int32_t solid; /* 0 none, 1 trigger, 2 box, 3 sliding box, 4 brush */
    float origin[3];
    float velocity[3];
    float angles[3];
    float avelocity[3];
    float effects; /* bit values held in a float */
    TouchFunction touch;
    ThinkFunction think;
    ThinkFunction hurt; /* may be null */
    ThinkFunction die;  /* may be null */
    float next_think;   /* -1: no further think */
    float health;
    const char* saved_model;
    float frame;
    float takes_damage;
    float view_angles[3];
    const char* netname;
    int32_t flags; /* 0x8 player, 0x20 creature, 0x100 weapon item, 0x2000 player-like */
    float rounds_left;
    int32_t respawn_effect;
    float gravity;
    void* client; /* a ClientRecord, or a grenade's flight record */
    InventoryItem* current_weapon;
};

/* 48 x 48 RGB, rows from the top, each pixel red, green, blue. */
enum { kItemIconSide = 48 };
typedef struct ItemIcon {
    int32_t width;
    int32_t height;
    uint8_t pixels[kItemIconSide * kItemIconSide * 3];
} ItemIcon;

/* Key, value, key, value, ..., then one null where the next key would be. */
typedef const char* const EditorDefinitions[];

struct HostTable {
    float multiplayer; /* only tested against zero */
    float time;        /* now, in seconds */
    int32_t hit_particle_kind;
    int32_t touch_particle_kind;
    Entity* damage_attacker; /* written by the plug-ins at every damage */
    Entity* damage_inflictor;

    /* Receives only the plug-ins' own constant formats. */
    void (*host_ConsolePrint)(const char* format, ...);
    void (*host_PrecacheModel)(const char* path);
    void (*host_PrecacheSound)(const char* path);
    /* The host calls `function` when `name` is invoked for a player. */
    void (*host_RegisterFunction)(const char* name, HostFunction function);
    /* Stores `origin` and relinks the entity into the world. */
    void (*host_SetOrigin)(Entity* e, float x, float y, float z);
    /* Sets `model` and `model_index`. */
    void (*host_SetModel)(Entity* e, const char* path);
    /* Mode 0: stopped by the world and every entity with solid other than 0
       or 1, except `ignore`. Mode 1: only by the world and brush entities. */
    void (*host_TraceLine)(const float* start, const float* end, int32_t mode, Entity* ignore,
                           TraceResult* result);
    /* -1 empty, -2 solid, -3 water, -4 slime, -5 lava. */
    int32_t (*host_PointContents)(const float* point);
    /* The entity stays readable, and host_NextEntity still answers for it,
       until the current frame ends. */
    void (*host_RemoveEntity)(Entity* e);
    void (*host_SetSize)(Entity* e, float min_x, float min_y, float min_z, float max_x, float max_y,
                         float max_z);
    /* The entity list; walk it only through these two. Null ends it. */
    Entity* (*host_FirstEntity)(void);
    Entity* (*host_NextEntity)(Entity* e);
    /* A new entity with the host's defaults. A host may yield null. */
    Entity* (*host_SpawnEntity)(void);
    /* Plain text, never a format. */
    void (*host_BroadcastPrint)(const char* text);
    /* Receives only the plug-ins' own constant formats. */
    void (*host_ClientPrint)(Entity* player, const char* format, ...);
    void (*host_Particles)(const float* point, const float* direction, int32_t kind, int32_t count);
    /* volume 0..255; attenuation is always 1.0 from these plug-ins. */
    void (*host_Sound)(Entity* e, int32_t channel, const char* path, int32_t volume,
                       float attenuation);
    /* Destination 1: that entity's client; 0: every client (passing effect);
       2: every client (reliable). Each call appends to the message. */
    void (*host_WriteByte)(Entity* e, int32_t destination, int32_t value);
    void (*host_WriteLong)(Entity* e, int32_t destination, int32_t value);
    void (*host_WriteCoord)(Entity* e, int32_t destination, float value);
    /* The item named `name` in `inventory`, or null. */
    InventoryItem* (*host_InventoryFind)(int32_t inventory, const char* name);
    /* Nonzero: accepted, and the host owns `item` from now on.
       Zero: refused; the caller still owns it. */
    int32_t (*host_InventoryAdd)(int32_t inventory, InventoryItem* item);
    /* The host copies nothing it needs later: `icon` and the strings must
       stay valid while the plug-in is loaded. */
    void (*host_RegisterItemIcon)(const char* classname, const ItemIcon* icon,
                                  const char* model_path);
    /* Writes frame `frame`'s name into `buffer` (56 bytes); nonzero while the
       frame exists. */
    int32_t (*host_ModelFrameName)(int32_t model_index, int32_t frame, char* buffer);
};

/* Host codes the plug-ins store and test. */
enum { kSolidNone = 0, kSolidTrigger = 1, kSolidBox = 2, kSolidSlidingBox = 3, kSolidBrush = 4 };
enum {
    kMoveNone = 0,
    kMoveFly = 5, /* no gravity */
    kMoveToss = 6,
    kMovePush = 7, /* brush movers */
    kMoveFlyMissile = 9,
    kMoveBounce = 10
};
/* Message destinations: every client (passing effects), that entity's own
   client, every client (reliable). */
enum { kToEveryClient = 0, kToOwnClient = 1, kToEveryClientReliable = 2 };
/* Trace modes: 0 stopped by the world and every entity whose solid is not 0
   or 1; 1 (line of sight) only by the world and brush entities. */
enum { kTraceSolids = 0, kTraceLineOfSight = 1 };

enum { kFrameNameBufferSize = 56 };

/* The interface version every plug-in answers. */
enum { kInterfaceVersion = 744 };

/* Exports of every plug-in. */
typedef int32_t (*DllVersionFunction)(void);
typedef const char* const* (*DllQueryFunction)(void);
typedef int32_t (*DllLoadFunction)(HostTable* host);
typedef void (*DllLoadLevelFunction)(HostTable* host);
/* Spawn exports share the shape of a registered function. */
typedef void (*SpawnFunction)(HostTable* host, Entity* entity);

#ifdef __cplusplus
}
#define FRAME_STATIC_ASSERT static_assert
#else
#define FRAME_STATIC_ASSERT _Static_assert
#endif

/* On i386 every field is one word, so the host's word positions hold. */
#if UINTPTR_MAX == 0xFFFFFFFFu
FRAME_STATIC_ASSERT(sizeof(TraceResult) == 48, "TraceResult is twelve words");
FRAME_STATIC_ASSERT(offsetof(TraceResult, fraction) == 16, "fraction is the fifth word");
FRAME_STATIC_ASSERT(offsetof(TraceResult, end_position) == 20, "end_position is the sixth word");
FRAME_STATIC_ASSERT(offsetof(TraceResult, hit_entity) == 44, "hit_entity is the twelfth word");
FRAME_STATIC_ASSERT(sizeof(ItemIcon) == 6920, "48x48 RGB plus two ints");
FRAME_STATIC_ASSERT(sizeof(InventoryItem) == 28, "a small plug-in's item is seven words");
FRAME_STATIC_ASSERT(sizeof(QuarnelItem) == 32, "a quarnel item is eight words");
FRAME_STATIC_ASSERT(offsetof(InventoryItem, ammo) == 24, "ammo is the seventh word");
FRAME_STATIC_ASSERT(offsetof(QuarnelItem, count) == 28, "count is the eighth word");
FRAME_STATIC_ASSERT(sizeof(DeathPair) == 8, "two pointers");
FRAME_STATIC_ASSERT(sizeof(ClientRecord) == 48, "twelve words");
FRAME_STATIC_ASSERT(offsetof(ClientRecord, armor) == 20, "armor is the sixth word");
FRAME_STATIC_ASSERT(offsetof(ClientRecord, shots_hit) == 44, "shots_hit is the twelfth word");
FRAME_STATIC_ASSERT(offsetof(Entity, owner) == 12, "owner is the fourth word");
FRAME_STATIC_ASSERT(offsetof(Entity, absmin) == 28, "absmin is the eighth word");
FRAME_STATIC_ASSERT(offsetof(Entity, solid) == 76, "solid follows the four box vectors");
FRAME_STATIC_ASSERT(offsetof(Entity, origin) == 80, "origin follows solid");
FRAME_STATIC_ASSERT(offsetof(Entity, effects) == 128, "effects follows four vectors");
FRAME_STATIC_ASSERT(offsetof(Entity, touch) == 132, "callbacks follow effects");
FRAME_STATIC_ASSERT(offsetof(Entity, next_think) == 148, "next_think follows die");
FRAME_STATIC_ASSERT(offsetof(Entity, view_angles) == 168, "view_angles follows takes_damage");
FRAME_STATIC_ASSERT(offsetof(Entity, flags) == 184, "flags follows netname");
FRAME_STATIC_ASSERT(offsetof(Entity, client) == 200, "client follows gravity");
FRAME_STATIC_ASSERT(sizeof(Entity) == 208, "current_weapon is the last word");
FRAME_STATIC_ASSERT(offsetof(HostTable, host_ConsolePrint) == 24, "slots follow six data words");
FRAME_STATIC_ASSERT(offsetof(HostTable, host_ModelFrameName) == 24 + 23 * 4, "24 slots");
FRAME_STATIC_ASSERT(sizeof(HostTable) == 24 + 24 * 4, "nothing after the last slot");
#endif

#endif
