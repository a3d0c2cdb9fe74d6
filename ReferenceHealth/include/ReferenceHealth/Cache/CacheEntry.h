#pragma once
// One cached answer of a bibliographic service and the time it was stored.
// The cache never judges age: the health run decides freshness from
// `storedAt` and `isNegative()`.

#include <chrono>
#include <optional>
#include <variant>
#include <vector>

#include "ReferenceHealth/Model/WorkRecord.h"

namespace ReferenceHealth {

struct CacheEntry {
    // The answer: exactly one of four kinds.
    struct Payload {
        struct CrossrefWork {
            std::optional<WorkRecord> record;  // absent: the service had no such work
            bool operator==(const CrossrefWork&) const = default;
        };
        struct OpenAlexWork {
            std::optional<WorkRecord> record;
            bool operator==(const OpenAlexWork&) const = default;
        };
        struct DoiRegistered {
            bool registered = false;
            bool operator==(const DoiRegistered&) const = default;
        };
        struct Candidates {
            std::vector<WorkRecord> records;  // in the service's order; may be empty
            bool operator==(const Candidates&) const = default;
        };

        std::variant<CrossrefWork, OpenAlexWork, DoiRegistered, Candidates> value;

        static Payload crossrefWork(std::optional<WorkRecord> record) { return {CrossrefWork{std::move(record)}}; }
        static Payload openAlexWork(std::optional<WorkRecord> record) { return {OpenAlexWork{std::move(record)}}; }
        static Payload doiRegistered(bool registered) { return {DoiRegistered{registered}}; }
        static Payload candidates(std::vector<WorkRecord> records) { return {Candidates{std::move(records)}}; }

        // True when the answer found nothing.
        bool isNegative() const;

        bool operator==(const Payload&) const = default;
    };

    std::chrono::system_clock::time_point storedAt;
    Payload payload;

    bool isNegative() const { return payload.isNegative(); }

    bool operator==(const CacheEntry&) const = default;
};

}  // namespace ReferenceHealth
