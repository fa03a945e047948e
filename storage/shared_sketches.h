// SharedSketches: the sketches of stored zones (PartZoneSketcher), each distinct sketch kept
// once with a count of its references, as the zone storage keeps each distinct zone once.
// The combined store names a shared sketch in place of a stored zone where the sketch is
// exact and holds every entry (zones of up to 8 clocks): the zone is rebuilt from it, and a
// new zone is related to it through the sketches alone. Few zones are distinct where many
// states are stored (the critical region of 5 processes: 8,560 sketches for 1.1 million
// nodes), so a sketch per node cost far more than its node.
//
// A sketch is one block: its header (signature, references, hash, size) and then its bytes,
// 16-aligned for the sketch compares. The table finds a sketch by the folded XXH3 hash of its
// bytes (an OpenTable of the sketches' numbers, at most half full, erased by backward shift). Each
// live sketch has a number of its own below maxSketches (byId), which a released sketch hands
// on: a handle of a few bits names the sketch and leaves room for its signature beside it.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/open_table.h"
#include "storage/state_hash.h"

namespace storage {

class SharedSketches
{
public:
    struct alignas(16) Sketch
    {
        uint64_t signature;
        uint32_t references;
        uint32_t hash;
        uint32_t size;       // bytes of the sketch, whole chunks
        uint32_t dimension;  // of the zones it sketches
        uint32_t id;         // its number while it lives (byId)

        const int8_t* bytes() const { return reinterpret_cast<const int8_t*>(this + 1); }
        int8_t* bytes() { return reinterpret_cast<int8_t*>(this + 1); }
    };

    SharedSketches() = default;
    SharedSketches(const SharedSketches&) = delete;
    SharedSketches& operator=(const SharedSketches&) = delete;
    ~SharedSketches()
    {
        table.forEach([this](uint32_t slot) { destroy(sketchAt(slot - 1)); });
    }

    // The numbers of live sketches stay below this (2^20).
    static constexpr uint32_t idBits = 20;
    static constexpr uint32_t maxSketches = uint32_t{1} << idBits;
    // At most count sketches live at once (for tests; maxSketches unless set).
    void limitTo(uint32_t count) { limit = std::min(count, maxSketches); }

    // The shared sketch of size bytes (whole 16-byte chunks) of a zone of dimension d, with
    // one more reference; made when none is equal. Null when it would be new and the limit
    // (maxSketches, or limitTo's) is live.
    const Sketch* share(const int8_t* bytes, uint32_t size, uint32_t d, uint64_t signature)
    {
        const uint32_t hash = foldedHash(bytes, size);
        const uint32_t* slot = table.find(hash, [&](uint32_t member) {
            const Sketch* at = sketchAt(member - 1);
            return at->hash == hash && at->size == size && at->dimension == d &&
                   std::memcmp(at->bytes(), bytes, size) == 0;
        });
        if (slot != nullptr) {
            Sketch* at = sketchAt(*slot - 1);
            ++at->references;
            return at;
        }
        return make(bytes, size, d, signature, hash);
    }
    // The live sketch numbered id.
    const Sketch* byId(uint32_t id) const
    {
        assert(id < ids.size() && (ids[id] & freeTag) == 0);
        return sketchAt(id);
    }
    // Drops one reference; the last one frees the sketch, and its number goes to the next
    // new one.
    void release(const Sketch* sketch)
    {
        assert(sketch->references > 0);
        if (--const_cast<Sketch*>(sketch)->references != 0) {
            return;
        }
        const uint32_t id = sketch->id;
        table.erase(table.find(sketch->hash, [id](uint32_t member) { return member == id + 1; }));
        ids[sketch->id] = (uintptr_t{freeId} << 1) | freeTag;
        freeId = sketch->id;
        destroy(const_cast<Sketch*>(sketch));
    }

    // The distinct sketches (for tests and statistics).
    size_t size() const { return table.size(); }

private:
    // share's new sketch, out of line: most shares find an equal one.
    [[gnu::noinline]] const Sketch* make(const int8_t* bytes, uint32_t size, uint32_t d, uint64_t signature,
                                         uint32_t hash)
    {
        if (table.size() >= limit) {
            return nullptr;
        }
        uint32_t id = 0;
        if (freeId == noId) {
            id = static_cast<uint32_t>(ids.size());
            ids.push_back(0);
        } else {
            id = freeId;
            freeId = static_cast<uint32_t>(ids[id] >> 1);
        }
        void* memory = ::operator new (sizeof(Sketch) + size, std::align_val_t{alignof(Sketch)});
        auto* made = new (memory) Sketch{signature, 1, hash, size, d, id};
        std::memcpy(made->bytes(), bytes, size);
        ids[id] = reinterpret_cast<uintptr_t>(made);
        table.insert(hash, id + 1);
        return made;
    }
    Sketch* sketchAt(uint32_t id) const { return reinterpret_cast<Sketch*>(ids[id]); }
    static void destroy(Sketch* sketch)
    {
        sketch->~Sketch();
        ::operator delete (sketch, std::align_val_t{alignof(Sketch)});
    }

    // The table holds the sketches' numbers plus one (half the bytes of their addresses; 0
    // is a vacant slot), placed by their hashes, which it reads from the sketches.
    struct Slots
    {
        using Slot = uint32_t;
        static constexpr base::TableShape shape{base::Spread::fibonacci64, 64, {1, 2}, base::Deletion::backwardShift};

        static bool isVacant(uint32_t slot) { return slot == 0; }
        uint64_t hashOf(uint32_t slot) const { return owner->sketchAt(slot - 1)->hash; }

        const SharedSketches* owner;
    };
    base::OpenTable<Slots> table{Slots{this}};
    // The live sketches' addresses by number; a free number holds, with freeTag, the next
    // free one (noId: none), freeId the first.
    static constexpr uint32_t noId = UINT32_MAX;
    static constexpr uintptr_t freeTag = 1;
    std::vector<uintptr_t> ids;
    uint32_t freeId = noId;
    uint32_t limit = maxSketches;
};

}  // namespace storage
