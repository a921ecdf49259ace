// Reading a listing back: a SAX reader that builds the listing as the text
// goes by, so that nothing but the listing itself is held, and that stops
// at the first key, type, range or count out of place.
#include <array>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "listing.h"
#include "utf8.h"

namespace ardane {

namespace {

using Json = nlohmann::json;

// The kind of container the reader is inside. In the lists (Disks, Entries, Overlaps) a value's
// place is its count; in the objects it is the key read just before it.
enum class Frame { Root, Image, Disks, Disk, Entries, Entry, Overlaps };
enum class Kind { Integer, Text, Object, List };

// What one value must be: min and max bound an Integer, `most` bounds a Text, and `opens` is the
// frame that open() pushes for an Object or a List. The fields with `required` false belong to the
// entries of one layout, so closeObject lets them be missing and finish() judges them once the
// layout is known.
struct Field {
    std::string_view key;
    Kind kind;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::size_t most = 0;  // Text: bytes; List: elements
    Frame opens = Frame::Root;
    bool required = true;
};

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

constexpr Field text(std::string_view key, std::size_t most) { return {key, Kind::Text, 0, 0, most}; }
constexpr Field number(std::string_view key, std::int64_t min, std::int64_t max, bool required = true) {
    return {key, Kind::Integer, min, max, 0, Frame::Root, required};
}

// closeObject fetches values by their position in these tables, as textOf(1) for "layout", so
// moving or inserting a row changes what it reads.
constexpr Field kRootFields[] = {
    {"image", Kind::Object, 0, 0, 0, Frame::Image},
    text("layout", 16),
    {"disks", Kind::List, 0, 0, 64, Frame::Disks},
};
// The three digests share one upper bound here; their exact lengths and digits are left to
// listingProblem.
constexpr Field kImageFields[] = {
    text("path", 4096), number("size", 0, kInt64Max), text("crc32", 40), text("md5", 40), text("sha1", 40),
};
constexpr Field kDiskFields[] = {
    number("index", 0, 63),
    {"entries", Kind::List, 0, 0, 256, Frame::Entries},
};
// Positions of the rows of kEntryFields, in the same order. They index the table and an entry's
// slots alike, so a new field goes into both at the same place.
enum EntryField { kIndex, kName, kSize, kReadable, kCrc32, kMd5, kSha1, kFile, kOverlaps,
                  kNameBytes, kStartSector, kEndSector, kStartAddress, kBlockCount };
constexpr Field kEntryFields[] = {
    number("index", 0, 255),
    text("name", 64),
    number("size", kInt32Min, kInt32Max),
    number("readable", 0, kInt32Max),
    text("crc32", 40),
    text("md5", 40),
    text("sha1", 40),
    text("file", 1024),
    {"overlaps", Kind::List, 0, 0, 255, Frame::Overlaps},
    {"nameBytes", Kind::Text, 0, 0, 8, Frame::Root, false},
    number("startSector", 0, 65535, false),
    number("endSector", 0, 65535, false),
    number("startAddress", 1, 65535, false),
    number("blockCount", 0, 255, false),
};
// List elements and the outermost value have no key, so these rows take the place of a table
// lookup in expected().
constexpr Field kDiskElement = {"", Kind::Object, 0, 0, 0, Frame::Disk};
constexpr Field kEntryElement = {"", Kind::Object, 0, 0, 0, Frame::Entry};
constexpr Field kOverlapElement = number("", 0, 255);
constexpr Field kRootElement = {"", Kind::Object, 0, 0, 0, Frame::Root};

std::span<const Field> fieldsOf(Frame frame) {
    switch (frame) {
        case Frame::Root: return kRootFields;
        case Frame::Image: return kImageFields;
        case Frame::Disk: return kDiskFields;
        case Frame::Entry: return kEntryFields;
        default: return {};
    }
}

using Slot = std::variant<std::monostate, std::int64_t, std::string>;

// One open container. `slots` runs parallel to the frame's field table and is sized for an entry,
// the longest of them; a slot still holding monostate was not given. The bits of `seen` follow the
// same positions, so a table may have at most 32 rows.
struct Level {
    Frame frame;
    std::string label;      // how its parent names it: "image", "[3]"
    int field = -1;         // in an object: the field whose value comes next
    std::uint32_t seen = 0; // in an object: the fields given so far
    std::size_t count = 0;  // in a list: the elements so far
    std::array<Slot, std::size(kEntryFields)> slots{};
};

std::string expectation(const Field& f) {
    switch (f.kind) {
        case Kind::Integer: return "must be a whole number from " + std::to_string(f.min) + " to " + std::to_string(f.max);
        case Kind::Text: return "must be a text";
        case Kind::Object: return "must be an object";
        case Kind::List: return "must be a list";
    }
    return {};
}

// A key as a message shows it: at most 32 bytes, never cut inside a character.
std::string shownKey(std::string_view key) {
    std::size_t end = 0;
    // `end` moves on only when a whole character ends within 32 bytes. With 31 ASCII bytes and
    // then a three-byte character, pos becomes 34, the loop stops and `end` stays 31.
    for (std::size_t pos = 0; pos < key.size() && kit::utf8::next(key, pos) && pos <= 32;) end = pos;
    return "\"" + std::string(key.substr(0, end)) + (end < key.size() ? "...\"" : "\"");
}

bool isLowerHex(std::string_view text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Each value event is checked against expected(), and a false return makes sax_parse stop there,
// with the reason in `problem`. `levels` is the stack of open containers, from which come both
// what may follow and the place named in messages. finish() may be called only after a parse that
// succeeded.
class ListingReader {
public:
    // The text is kept as a view for parse_error to count lines in, so it must outlive the reader.
    explicit ListingReader(std::string_view input) : input(input) {}

    // The SAX events.
    bool null() { return wrongValue(); }
    bool boolean(bool) { return wrongValue(); }
    // Numbers with a fraction or exponent arrive here, and so do integers too large for 64 bits;
    // thus 1.0 is refused where 1 is taken.
    bool number_float(Json::number_float_t, const Json::string_t&) { return wrongValue(); }
    bool binary(Json::binary_t&) { return wrongValue(); }
    bool number_integer(Json::number_integer_t value) { return integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) {
        // The parser reports integers without a minus sign as unsigned; one above the signed
        // maximum would turn negative in the cast below.
        if (value > static_cast<std::uint64_t>(kInt64Max)) return wrongValue();
        return integer(static_cast<std::int64_t>(value));
    }
    bool string(Json::string_t& value);
    bool start_object(std::size_t) { return open(Kind::Object); }
    bool start_array(std::size_t) { return open(Kind::List); }
    bool key(Json::string_t& key);
    bool end_object();
    bool end_array();
    bool parse_error(std::size_t position, const std::string&, const Json::exception&);

    Expected<Listing> finish();
    const std::string& error() const { return problem; }

private:
    bool fail(std::string message) {
        problem = std::move(message);
        return false;
    }
    std::string path() const;
    std::string nextPlace() const;
    const Field& expected() const;
    bool wrongValue() { return fail(nextPlace() + " " + expectation(expected())); }
    bool startValue();  // counts a list's element
    bool integer(std::int64_t value);
    bool open(Kind kind);
    bool closeObject(Level& level);
    // An Overlaps level has no current field (it stays -1), so its numbers must not reach the
    // slots; integer() puts them in `overlaps` instead.
    void store(Slot value) {
        Level& top = levels.back();
        if (top.frame != Frame::Overlaps) top.slots[top.field] = std::move(value);
    }

    std::string_view input;
    std::string problem;
    std::vector<Level> levels;
    Listing listing;
    std::optional<std::string> layout;
    // Kept until the end because "layout" may come after "disks" in the text, and only the layout
    // tells which of the optional fields an entry must have. Indexed by position in the lists, in
    // step with listing.disks, not by the "index" values.
    std::vector<std::vector<std::array<Slot, std::size(kEntryFields)>>> entrySlots;  // per disk, per entry
    std::vector<int> overlaps;  // of the entry being read
};

// Joins the labels of the open levels, leaving out the root's: "disks", "[0]", "entries", "[4]"
// become "disks[0].entries[4]". Inside the root itself it is empty, which callers replace with
// "the manifest".
std::string ListingReader::path() const {
    std::string p;
    for (std::size_t i = 1; i < levels.size(); ++i) {
        if (!p.empty() && levels[i].label.front() != '[') p += '.';
        p += levels[i].label;
    }
    return p;
}

// The place of the value now arriving. In a list that is the count before the value is added, so
// the first element is [0]; in an object it is the key that key() last accepted.
std::string ListingReader::nextPlace() const {
    if (levels.empty()) return "the manifest";
    const Level& top = levels.back();
    std::string p = path();
    if (top.frame == Frame::Disks || top.frame == Frame::Entries || top.frame == Frame::Overlaps)
        return p + "[" + std::to_string(top.count) + "]";
    return p + (p.empty() ? "" : ".") + std::string(fieldsOf(top.frame)[top.field].key);
}

const Field& ListingReader::expected() const {
    if (levels.empty()) return kRootElement;
    const Level& top = levels.back();
    switch (top.frame) {
        case Frame::Disks: return kDiskElement;
        case Frame::Entries: return kEntryElement;
        case Frame::Overlaps: return kOverlapElement;
        default: return fieldsOf(top.frame)[top.field];
    }
}

// Checks only that the list has room; integer() and open() raise the count afterwards. With 64
// disks held, count is 64 and the next one is refused before anything is stored for it.
bool ListingReader::startValue() {
    if (levels.empty()) return true;
    Level& top = levels.back();
    if (top.frame == Frame::Disks || top.frame == Frame::Entries || top.frame == Frame::Overlaps) {
        // These limits match the `most` of the list rows in the tables, which this check does not
        // read, so a change must be made in both.
        const std::size_t most = top.frame == Frame::Disks ? 64 : top.frame == Frame::Entries ? 256 : 255;
        if (top.count == most) return fail(path() + " holds more than " + std::to_string(most) + " elements");
    }
    return true;
}

bool ListingReader::integer(std::int64_t value) {
    const Field& f = expected();
    // Also turns away a number where the outermost object is due, so levels.back() below has a
    // level to return.
    if (f.kind != Kind::Integer || value < f.min || value > f.max) return wrongValue();
    if (!startValue()) return false;
    Level& top = levels.back();
    if (top.frame == Frame::Overlaps) {
        overlaps.push_back(static_cast<int>(value));
        ++top.count;
    }
    store(value);
    return true;
}

bool ListingReader::string(Json::string_t& value) {
    const Field& f = expected();
    if (f.kind != Kind::Text) return wrongValue();
    if (value.size() > f.most) return fail(nextPlace() + " is longer than " + std::to_string(f.most) + " bytes");
    store(std::move(value));
    return true;
}

// `f` refers to a constant table, not to the level, so it stays valid when push_back moves the
// levels.
bool ListingReader::open(Kind kind) {
    const Field& f = expected();
    if (f.kind != kind) return wrongValue();
    if (!startValue()) return false;
    std::string label = "the manifest";
    if (!levels.empty()) {
        Level& top = levels.back();
        const bool list = top.frame == Frame::Disks || top.frame == Frame::Entries;
        label = list ? "[" + std::to_string(top.count++) + "]" : std::string(f.key);
    }
    levels.push_back(Level{f.opens, std::move(label)});
    // The disk is added when its object opens, not when it closes, because its entries are
    // appended to disks.back() while it is still being read. Its index is filled in by
    // closeObject, so the keys may come in either order.
    if (f.opens == Frame::Disk) {
        listing.disks.emplace_back();
        entrySlots.emplace_back();
    }
    if (f.opens == Frame::Overlaps) overlaps.clear();
    return true;
}

bool ListingReader::key(Json::string_t& key) {
    Level& top = levels.back();
    const std::span<const Field> fields = fieldsOf(top.frame);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != key) continue;
        // A repeated key must stop the reading: a second "disks" would append its disks to those
        // of the first, with a fresh count.
        if (top.seen & (1u << i)) return fail((path().empty() ? "the manifest" : path()) + " holds " + shownKey(key) + " twice");
        top.seen |= 1u << i;
        top.field = static_cast<int>(i);
        return true;
    }
    return fail((path().empty() ? "the manifest" : path()) + " holds an unknown key " + shownKey(key));
}

// Runs while the level is still on the stack. Once the required keys are known to be present,
// std::get below cannot meet an empty slot, since each value's kind was checked as it arrived.
bool ListingReader::closeObject(Level& level) {
    const std::span<const Field> fields = fieldsOf(level.frame);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].required && !(level.seen & (1u << i)))
            return fail((path().empty() ? "the manifest" : path()) + " lacks \"" + std::string(fields[i].key) + "\"");
    const auto number = [&](std::size_t i) { return std::get<std::int64_t>(level.slots[i]); };
    // Moves the text out, so each slot can be read this way once. "nameBytes" is not taken here
    // and stays whole for finish().
    const auto textOf = [&](std::size_t i) { return std::get<std::string>(std::move(level.slots[i])); };
    switch (level.frame) {
        case Frame::Root:
            layout = textOf(1);
            break;
        case Frame::Image:
            listing.image = ImageSummary{textOf(0), static_cast<std::uint64_t>(number(1)), {textOf(2), textOf(3), textOf(4)}};
            break;
        case Frame::Disk:
            listing.disks.back().index = static_cast<int>(number(0));
            break;
        case Frame::Entry: {
            ListedEntry e;
            e.index = static_cast<int>(number(kIndex));
            e.name = textOf(kName);
            e.size = static_cast<std::int32_t>(number(kSize));
            e.readable = static_cast<std::uint32_t>(number(kReadable));
            e.digests = {textOf(kCrc32), textOf(kMd5), textOf(kSha1)};
            e.file = textOf(kFile);
            e.overlaps = std::move(overlaps);
            // A moved-from vector has no promised content, so it is emptied before the next entry.
            overlaps.clear();
            listing.disks.back().entries.push_back(std::move(e));
            entrySlots.back().push_back(std::move(level.slots));
            break;
        }
        default:
            break;
    }
    return true;
}

bool ListingReader::end_object() {
    // The level is popped after the check, since the message needs its label for the path.
    if (!closeObject(levels.back())) return false;
    levels.pop_back();
    return true;
}

bool ListingReader::end_array() {
    levels.pop_back();
    return true;
}

bool ListingReader::parse_error(std::size_t position, const std::string&, const Json::exception&) {
    const std::string_view before = input.substr(0, std::min(position, input.size()) > 0 ? std::min(position, input.size()) - 1 : 0);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    return fail("the manifest is not JSON (line " + std::to_string(line) + ", column " + std::to_string(before.size() - lineStart + 1) + ")");
}

// The layout can be dereferenced because a successful parse has closed the root object, which
// requires it. The listing is moved out at the end, so this works once for each reader.
Expected<Listing> ListingReader::finish() {
    if (*layout == "data")
        listing.layout = Layout::Data;
    else if (*layout == "program")
        listing.layout = Layout::Program;
    else
        return Failure{"layout must be \"data\" or \"program\""};
    const bool data = listing.layout == Layout::Data;
    for (std::size_t d = 0; d < listing.disks.size(); ++d) {
        for (std::size_t i = 0; i < listing.disks[d].entries.size(); ++i) {
            const auto& slots = entrySlots[d][i];
            const std::string place = "disks[" + std::to_string(d) + "].entries[" + std::to_string(i) + "]";
            const auto given = [&](int f) { return slots[f].index() != 0; };
            for (const int f : {kNameBytes, kStartSector, kEndSector, kStartAddress, kBlockCount}) {
                // True when the field's group matches the layout: for a program disk,
                // "startAddress" gives false == false and belongs, while "endSector" gives false
                // == true and does not.
                const bool belongs = data == (f == kNameBytes || f == kStartSector || f == kEndSector);
                const std::string key(kEntryFields[f].key);
                if (belongs && !given(f)) return Failure{place + " lacks \"" + key + "\""};
                if (!belongs && given(f))
                    return Failure{place + " holds \"" + key + "\", which " + (data ? "a data disk's" : "the program disk's") +
                                   " entries do not have"};
            }
            ListedEntry& e = listing.disks[d].entries[i];
            const auto number = [&](int f) { return std::get<std::int64_t>(slots[f]); };
            if (data) {
                const std::string& hex = std::get<std::string>(slots[kNameBytes]);
                // Must come before std::stoi, which throws on text without digits and would take a
                // sign or leading space. After it, "41ff0020" gives the bytes 0x41, 0xff, 0x00 and
                // 0x20.
                if (hex.size() != 8 || !isLowerHex(hex))
                    return Failure{place + ".nameBytes must be 8 lowercase hexadecimal digits"};
                DataFields fields;
                for (std::size_t k = 0; k < 4; ++k)
                    fields.nameBytes[k] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
                fields.startSector = static_cast<std::uint16_t>(number(kStartSector));
                fields.endSector = static_cast<std::uint16_t>(number(kEndSector));
                e.fields = fields;
            } else {
                e.fields = ProgramFields{static_cast<std::uint16_t>(number(kStartAddress)),
                                         static_cast<std::uint8_t>(number(kBlockCount))};
            }
        }
    }
    // Rules that span several values, such as distinct indices and files, are judged here on the
    // whole listing. The default Unhashed::Refused applies, so entries with empty digests are
    // refused.
    if (auto problem = listingProblem(listing)) return Failure{*problem};
    return std::move(listing);
}

}  // namespace

Expected<Listing> readListing(std::string_view text) {
    if (text.size() > kMaxListingText) return Failure{"the manifest is larger than 128 MiB"};
    ListingReader reader(text);
    // The last argument makes the parse strict, so anything but white space after the outermost
    // object is an error too.
    if (!Json::sax_parse(text, &reader, Json::input_format_t::json, true)) return Failure{reader.error()};
    return reader.finish();
}

}  // namespace ardane
