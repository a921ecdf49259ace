/*
 * Hashes streams of bytes with libgcrypt. Both forms of digestsOfEach and digestsOf end in
 * digestsOfFed, which cuts the streams into groups, makes one task for each group and set of
 * algorithms, and gives each task a Hasher of its own. The hashers are created on the calling
 * thread before the jobs start, then each job feeds its streams through its hasher and writes into
 * one shared vector of results. sha1Of goes past the Hasher and hashes its buffer in one call.
 */
#include "shell/hashes.h"

#include <gcrypt.h>

#include <functional>

#include "host/threads.h"

namespace ardane {

namespace {

// The library is set up once per process, unless the program did it itself;
// on the calling thread, before any job that hashes starts.
const char* libraryProblem() {
    // The static initialiser runs once, even when several threads arrive together, and its answer
    // is kept: after a failure every later call returns the same text.
    static const char* const problem = []() -> const char* {
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return nullptr;
        // This call also initialises the library, so it has to come before the two gcry_control
        // calls below it.
        if (!gcry_check_version(GCRYPT_VERSION)) return "libgcrypt is older than the one ardane was built with";
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);  // hashes of public data need no locked memory
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return nullptr;
    }();
    return problem;
}

Failure libraryFailure(gcry_error_t error) {
    return Failure{std::string("the hash library failed: ") + gcry_strerror(error)};
}

// Crc32AndSha1 is answered as "anything but MD5", which holds only while kAlgorithms lists just
// these three; a fourth algorithm needs a case of its own here.
bool computes(Algorithms algorithms, int algorithm) {
    switch (algorithms) {
        case Algorithms::All: return true;
        case Algorithms::Md5: return algorithm == GCRY_MD_MD5;
        case Algorithms::Crc32AndSha1: return algorithm != GCRY_MD_MD5;
        case Algorithms::Crc32: return algorithm == GCRY_MD_CRC32;
    }
    return false;
}

constexpr int kAlgorithms[] = {GCRY_MD_CRC32, GCRY_MD_MD5, GCRY_MD_SHA1};

}  // namespace

void Hasher::Close::operator()(gcry_md_handle* h) const { gcry_md_close(h); }

Expected<Hasher> Hasher::create(Algorithms algorithms) {
    if (const char* problem = libraryProblem()) return Failure{problem};
    gcry_md_hd_t h = nullptr;
    // Opened with no algorithm; the loop below enables those that are wanted.
    if (const gcry_error_t error = gcry_md_open(&h, 0, 0)) return libraryFailure(error);
    // The hasher owns the handle from here on, so that the early return in the loop closes it too.
    Hasher hasher(h, algorithms);
    for (const int algorithm : kAlgorithms)
        if (computes(algorithms, algorithm))
            if (const gcry_error_t error = gcry_md_enable(h, algorithm)) return libraryFailure(error);
    return hasher;
}

void Hasher::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) gcry_md_write(handle.get(), bytes.data(), bytes.size());
}

// The digests are turned into text before the reset, because gcry_md_read points into the handle's
// own memory. The reset keeps the enabled algorithms, so the same handle can take the next stream.
Digests Hasher::finish() {
    gcry_md_final(handle.get());
    const auto digest = [&](int algorithm) {
        // An algorithm that was never enabled has no digest to read, so its text stays empty.
        if (!computes(algorithms, algorithm)) return std::string();
        return lowerHex({gcry_md_read(handle.get(), algorithm), gcry_md_get_algo_dlen(algorithm)});
    };
    Digests digests{digest(GCRY_MD_CRC32), digest(GCRY_MD_MD5), digest(GCRY_MD_SHA1)};
    gcry_md_reset(handle.get());
    return digests;
}

Expected<std::vector<Digests>> digestsOfEach(std::span<const std::uint64_t> sizes,
                                             const std::function<Stretches(std::size_t)>& stream,
                                             Algorithms algorithms) {
    return digestsOfFed(
        sizes,
        [&stream](std::size_t k, std::vector<std::uint8_t>&, const std::function<void(std::span<const std::uint8_t>)>& each) {
            // What stream(k) returns lives until the loop ends, so each stretch stays valid while
            // it is hashed.
            for (const auto& stretch : stream(k)) each(stretch);
        },
        algorithms);
}

Expected<std::vector<Digests>> digestsOfFed(std::span<const std::uint64_t> sizes, const StreamFeed& feed,
                                            Algorithms algorithms) {
    std::uint64_t total = 0;
    for (const std::uint64_t size : sizes) total += size;
    // Up to kGroups runs of streams of about equal bytes: a group ends with
    // the stream that reaches its share of the whole. CRC32 alone is
    // computed on the calling thread: on the 64-disk benchmark image (48 MB
    // hashed twice) threads gained a tenth of its 35 ms, with all three
    // four runs gained a fifth to a quarter.
    const std::uint64_t kGroups = algorithms == Algorithms::Crc32 ? 1 : 4;
    struct Task {
        Algorithms algorithms;
        std::size_t first;  // its first stream
        std::size_t end;    // and the one past its last
    };
    std::vector<Algorithms> split = {algorithms};
    if (algorithms == Algorithms::All) split = {Algorithms::Md5, Algorithms::Crc32AndSha1};
    std::vector<Task> tasks;
    std::size_t first = 0;
    // Runs on over all groups and is never set back, since it is compared with g shares of the
    // total.
    std::uint64_t sum = 0;
    for (std::uint64_t g = 1; g <= kGroups && first < sizes.size(); ++g) {
        // With sizes 70, 10, 10, 10 and four groups, the first takes only the 70, the second finds
        // 280 >= 200 and takes nothing, the third takes one 10 (280 < 300, then 320), and the last
        // takes the rest. The last has no limit, so streams of no bytes at the end are still
        // hashed.
        std::size_t end = first;
        while (end < sizes.size() && (g == kGroups || kGroups * sum < g * total)) sum += sizes[end++];
        if (end == first) continue;
        // With All, a group becomes two tasks over the same streams, so feed is called twice for
        // each stream, possibly at the same time.
        for (const Algorithms part : split) tasks.push_back({part, first, end});
        first = end;
    }
    std::vector<Hasher> hashers;  // made here, where a failure can be told
    for (const Task& task : tasks) {
        Expected<Hasher> hasher = Hasher::create(task.algorithms);
        if (!hasher) return Failure{hasher.error()};
        hashers.push_back(std::move(hasher.value()));
    }
    std::vector<Digests> out(sizes.size());
    std::vector<std::function<void()>> jobs;
    for (std::size_t t = 0; t < tasks.size(); ++t) {
        // The references stay good because tasks, hashers and out have reached their full size
        // before the first job is made.
        jobs.push_back([&task = tasks[t], &hasher = hashers[t], &out, &feed] {
            std::vector<std::uint8_t> scratch;
            const std::function<void(std::span<const std::uint8_t>)> each = [&hasher](std::span<const std::uint8_t> bytes) {
                hasher.update(bytes);
            };
            for (std::size_t k = task.first; k < task.end; ++k) {
                feed(k, scratch, each);
                // Called once per stream, even an empty one: it also clears the hasher for the
                // next stream of the group.
                Digests digests = hasher.finish();
                Digests& into = out[k];  // each task fills fields of its own
                if (task.algorithms == Algorithms::Md5) {
                    into.md5 = std::move(digests.md5);
                } else {
                    into.crc32 = std::move(digests.crc32);
                    into.sha1 = std::move(digests.sha1);
                }
            }
        });
    }
    host::runTogether(jobs);
    return out;
}

Expected<std::vector<Digests>> digestsOfEach(std::span<const Stretches> streams) {
    std::vector<std::uint64_t> sizes;
    for (const Stretches& s : streams) sizes.push_back(totalSize(s));
    return digestsOfEach(sizes, [streams](std::size_t k) { return streams[k]; });
}

Expected<Digests> digestsOf(std::span<const std::uint8_t> bytes, Algorithms algorithms) {
    const std::uint64_t size = bytes.size();
    Expected<std::vector<Digests>> digests =
        digestsOfEach(std::span(&size, 1), [bytes](std::size_t) { return Stretches{bytes}; }, algorithms);
    if (!digests) return Failure{digests.error()};
    // There is one result for each size, so front() exists for an empty buffer too.
    return std::move(digests.value().front());
}

Expected<std::string> sha1Of(std::span<const std::uint8_t> bytes) {
    // No Hasher is created here, so the library has to be set up by this call.
    if (const char* problem = libraryProblem()) return Failure{problem};
    std::uint8_t digest[20];
    gcry_md_hash_buffer(GCRY_MD_SHA1, digest, bytes.data(), bytes.size());
    return lowerHex(digest);
}

}  // namespace ardane
