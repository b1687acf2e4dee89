// The chart reader works on the parser's event stream instead of a JSON tree. A tree of a chart
// costs several times the text's size (every number is a tagged node, every note a vector), and
// a hostile file of empty arrays costs far more; the events let us keep only the Song.
//
// The reading rules are those of a tree reader that answers every question: a member looked up
// by key, or an array element by position, is an empty node when absent; an empty node, a null
// and a value of the wrong kind read as the wanted type's default. Converting a leaf:
//
//   wanted   number                 string                          bool      other
//   text     its decimal text       itself                          ""        ""
//   bool     false                  "true"/"false", else non-empty   itself    false
//   int      cut toward zero        decimal number, cut; else 0     0         0
//   float    itself                 decimal number; else 0          0         0
//
// Ints saturate at the int range instead of wrapping. A key given twice reads its last value,
// as a tree would keep it.
//
// Two things make a single pass less obvious than a tree walk:
//  * a section's "mustHitSection" may follow its "sectionNotes", so a section's notes are
//    appended as they come and their mustClick decided when the section object closes (until
//    then mustClick holds "lane value is 3 or less");
//  * a repeated key replaces what the earlier one produced: a second "song" restarts the song,
//    a second "notes" drops the notes read so far, a second "sectionNotes" drops the section's.
#include "gameplay/SongReader.h"

#include <unistd.h>

#include "engine/DataFolder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

#include "engine/NumberText.h"

namespace gameplay {

namespace {

using json = nlohmann::json;

// ---- leaf conversions ------------------------------------------------------------------------

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// True when `s` is a plain decimal number: [sign] digits [. digits] [e [sign] digits], with at
// least one digit in the mantissa. Rejects what from_chars would also take: inf, nan, hex.
bool IsDecimalNumber(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

// For a decimal number whose magnitude is out of range of T: is it too large (else too small)?
// Compares the position of the first non-zero digit with the exponent.
bool OverflowsRatherThanUnderflows(std::string_view s) {
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    long long scale = 0;   // decimal exponent of the first non-zero digit, before the 'e' part
    bool found = false, afterPoint = false;
    long long intDigits = 0, leadingZerosAfterPoint = 0;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') { afterPoint = true; continue; }
        if (!found && s[i] != '0') found = true;
        if (!afterPoint && found) ++intDigits;
        if (afterPoint && !found) ++leadingZerosAfterPoint;
    }
    if (!found) return false;   // zero: never out of range, but "small" is the safe answer
    scale = intDigits > 0 ? intDigits : -leadingZerosAfterPoint;
    long long exponent = 0;
    if (i < s.size()) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        for (; i < s.size(); ++i) exponent = std::min<long long>(exponent * 10 + (s[i] - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    return scale + exponent > 0;
}

// Parses a decimal number (a point is the decimal separator; surrounding white space allowed).
// A magnitude out of T's range reads as infinity or zero, as a correctly rounding parser gives.
template <typename T>
std::optional<T> ParseDecimal(std::string_view text) {
    std::string_view s = Trim(text);
    if (!IsDecimalNumber(s)) return std::nullopt;
    const bool negative = s[0] == '-';
    std::string_view body = (s[0] == '+') ? s.substr(1) : s;   // from_chars takes no '+'
    T value{};
    const auto [ptr, ec] = engine::FromChars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc() && ptr == body.data() + body.size()) return value;
    if (ec == std::errc::result_out_of_range) {
        const T magnitude = OverflowsRatherThanUnderflows(s) ? std::numeric_limits<T>::infinity() : T{0};
        return negative ? -magnitude : magnitude;
    }
    return std::nullopt;
}

float ToFloatSaturating(double d) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d > kMax) return std::numeric_limits<float>::infinity();
    if (d < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

int ToIntTruncating(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483648.0) return std::numeric_limits<int>::max();
    if (d <= -2147483649.0) return std::numeric_limits<int>::min();
    return static_cast<int>(d);   // truncates toward zero
}

template <typename I>
int ToIntSaturating(I v) {
    if (v > static_cast<I>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if constexpr (std::is_signed_v<I>) {
        if (v < static_cast<I>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    }
    return static_cast<int>(v);
}

// One value as the parser delivers it. `Other` is an object or array standing where a leaf is
// wanted: it reads as the default, like null.
struct Leaf {
    enum Kind { Null, Bool, Integer, Unsigned, Float, String, Other } kind = Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double number = 0;
    std::string_view text;   // the string, or a float's text as written

    static Leaf Of(Kind k) {
        Leaf leaf;
        leaf.kind = k;
        return leaf;
    }

    std::string ToText() const {
        switch (kind) {
            case Integer: return std::to_string(integer);
            case Unsigned: return std::to_string(unsignedInteger);
            case Float:
            case String: return std::string(text);
            default: return {};
        }
    }
    bool ToBool() const {
        if (kind == Bool) return boolean;
        if (kind == String) {
            if (text == "true") return true;
            if (text == "false") return false;
            return !text.empty();
        }
        return false;
    }
    int ToInt() const {
        switch (kind) {
            case Integer: return ToIntSaturating(integer);
            case Unsigned: return ToIntSaturating(unsignedInteger);
            case Float: return ToIntTruncating(number);
            case String: return ToIntTruncating(ParseDecimal<double>(text).value_or(0.0));
            default: return 0;
        }
    }
    float ToFloat() const {
        switch (kind) {
            case Integer: return static_cast<float>(integer);
            case Unsigned: return static_cast<float>(unsignedInteger);
            case Float: return ToFloatSaturating(number);
            case String: return ParseDecimal<float>(text).value_or(0.0f);
            default: return 0.0f;
        }
    }
    // "speed" is read as text and parsed: a number reads through its own text.
    std::optional<float> ToDecimalFromText() const {
        switch (kind) {
            case Integer: return static_cast<float>(integer);
            case Unsigned: return static_cast<float>(unsignedInteger);
            case Float: return ParseDecimal<float>(text).value_or(ToFloatSaturating(number));
            case String: return ParseDecimal<float>(text);
            default: return std::nullopt;
        }
    }
};

// Parser messages end with the offending token ("; last read: '...'"), which for a broken
// string can be the whole rest of the file and can hold raw bytes: keep the message to one
// short printable line.
std::string DescribeParseError(const nlohmann::detail::exception& ex) {
    std::string_view what = ex.what();
    if (const auto close = what.find("] "); what.starts_with("[json.exception.") && close != what.npos)
        what.remove_prefix(close + 2);
    if (const auto token = what.find("; last read:"); token != what.npos) what = what.substr(0, token);
    constexpr std::size_t kLimit = 160;
    std::string out;
    for (char c : what.substr(0, kLimit)) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u < 0x20 || u >= 0x7f ? '?' : c);
    }
    if (what.size() > kLimit) out += "...";
    return out;
}

// ---- the event handler -----------------------------------------------------------------------

// Handed to the parser as a template argument (no virtual calls per event).
class ChartHandler {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    // Reasons a read fails; `failed_` keeps the first one.
    bool failed() const { return !reason_.empty(); }
    const std::string& reason() const { return reason_; }

    // After a successful parse: the Song, or the reason why "speed" fails it.
    std::optional<Song> TakeSong() {
        if (!songIsObject_) {
            reason_ = "\"speed\" is missing (there is no \"song\" object)";
            return std::nullopt;
        }
        if (speedState_ == SpeedState::Missing) {
            reason_ = "\"speed\" is missing";
            return std::nullopt;
        }
        if (speedState_ == SpeedState::NotNumber) {
            reason_ = "\"speed\" is not a decimal number";
            return std::nullopt;
        }
        song_.speed = speedValue_ / 10.0f;
        // Stable, though only ascending time is promised: equal times keep chart order, which
        // makes every read of a chart give the same list.
        std::stable_sort(song_.notes.begin(), song_.notes.end(),
                         [](const Note& a, const Note& b) { return a.time < b.time; });
        return std::move(song_);
    }

    bool null() { return Value(Leaf{}); }
    bool boolean(bool v) {
        Leaf leaf = Leaf::Of(Leaf::Bool);
        leaf.boolean = v;
        return Value(leaf);
    }
    bool number_integer(number_integer_t v) {
        Leaf leaf = Leaf::Of(Leaf::Integer);
        leaf.integer = v;
        return Value(leaf);
    }
    bool number_unsigned(number_unsigned_t v) {
        Leaf leaf = Leaf::Of(Leaf::Unsigned);
        leaf.unsignedInteger = v;
        return Value(leaf);
    }
    bool number_float(number_float_t v, const string_t& text) {
        Leaf leaf = Leaf::Of(Leaf::Float);
        leaf.number = v;
        leaf.text = text;
        return Value(leaf);
    }
    bool string(string_t& v) {
        if (skipDepth_ == 0 && depth_ > 0 && PeekSlot() == Slot::Title) {
            // The title may be the one large string of the file: take it instead of copying.
            NextSlot();
            song_.song = std::move(v);
            return true;
        }
        Leaf leaf = Leaf::Of(Leaf::String);
        leaf.text = v;
        return Value(leaf);
    }
    bool binary(binary_t&) { return Value(Leaf::Of(Leaf::Other)); }

    bool start_object(std::size_t) { return StartContainer(true); }
    bool start_array(std::size_t) { return StartContainer(false); }
    bool end_object() { return EndContainer(); }
    bool end_array() { return EndContainer(); }

    bool key(string_t& k) {
        if (skipDepth_ > 0) return true;
        pendingKey_ = KeySlot(frames_[depth_ - 1].kind, k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        return Fail("not JSON: " + DescribeParseError(ex));
    }

private:
    // What the next value is read into.
    enum class Slot {
        Ignored, Song, Title, NeedsVoices, Speed, Bpm, Notes,   // root and "song" members
        Section, MustHit, SectionNotes,                          // "notes" elements and members
        Entry, Time, Lane, Length                                // note entries and positions
    };
    // The containers the reader descends into; anything else is skipped by counting depth.
    enum class Frame { Root, SongObject, NotesArray, SectionObject, SectionNotesArray, EntryArray };
    struct FrameState {
        Frame kind;
        std::size_t position = 0;     // arrays: index of the next element
        std::size_t firstNote = 0;    // sections: index in notes of the section's first note
        bool mustHit = false;         // sections
    };
    enum class SpeedState { Missing, NotNumber, Present };

    static Slot KeySlot(Frame frame, std::string_view k) {
        switch (frame) {
            case Frame::Root:
                return k == "song" ? Slot::Song : Slot::Ignored;
            case Frame::SongObject:
                if (k == "song") return Slot::Title;
                if (k == "needsVoices") return Slot::NeedsVoices;
                if (k == "speed") return Slot::Speed;
                if (k == "bpm") return Slot::Bpm;
                if (k == "notes") return Slot::Notes;
                return Slot::Ignored;
            case Frame::SectionObject:
                if (k == "mustHitSection") return Slot::MustHit;
                if (k == "sectionNotes") return Slot::SectionNotes;
                return Slot::Ignored;
            default:
                return Slot::Ignored;
        }
    }

    Slot PeekSlot() const {
        const FrameState& top = frames_[depth_ - 1];
        switch (top.kind) {
            case Frame::NotesArray: return Slot::Section;
            case Frame::SectionNotesArray: return Slot::Entry;
            case Frame::EntryArray:
                return top.position == 0 ? Slot::Time : top.position == 1 ? Slot::Lane
                     : top.position == 2 ? Slot::Length : Slot::Ignored;
            default: return pendingKey_;
        }
    }

    // The slot of the value that starts now; moves an array on to its next element.
    Slot NextSlot() {
        const Slot slot = PeekSlot();
        FrameState& top = frames_[depth_ - 1];
        if (top.kind == Frame::Root || top.kind == Frame::SongObject || top.kind == Frame::SectionObject)
            pendingKey_ = Slot::Ignored;
        else
            ++top.position;
        return slot;
    }

    bool Fail(std::string reason) {
        if (reason_.empty()) reason_ = std::move(reason);
        return false;
    }

    void RestartSong() {
        song_ = Song{};
        songIsObject_ = false;
        speedState_ = SpeedState::Missing;
        speedValue_ = 0;
    }

    bool AddNote() {
        if (song_.notes.size() >= SongReader::kMaxNotes)
            return Fail("more than " + std::to_string(SongReader::kMaxNotes) + " notes");
        Note note;
        note.mustClick = true;   // lane value 0 until position 1 says otherwise
        song_.notes.push_back(note);
        return true;
    }

    bool Value(const Leaf& leaf) {
        if (skipDepth_ > 0) return true;
        if (depth_ == 0) return Fail("top level is not an object");
        switch (NextSlot()) {
            case Slot::Ignored: break;
            case Slot::Song: RestartSong(); break;
            case Slot::Title: song_.song = leaf.ToText(); break;
            case Slot::NeedsVoices: song_.needsVoices = leaf.ToBool(); break;
            case Slot::Speed:
                if (leaf.kind == Leaf::Null) {
                    speedState_ = SpeedState::Missing;
                } else if (const auto v = leaf.ToDecimalFromText()) {
                    speedState_ = SpeedState::Present;
                    speedValue_ = *v;
                } else {
                    speedState_ = SpeedState::NotNumber;
                }
                break;
            case Slot::Bpm: song_.bpm = leaf.ToInt(); break;
            case Slot::Notes: song_.notes.clear(); song_.mustClickNote = 0; break;
            case Slot::Section: break;   // not an object: no must-hit flag, no notes
            case Slot::MustHit: frames_[depth_ - 1].mustHit = leaf.ToBool(); break;
            case Slot::SectionNotes: song_.notes.resize(frames_[depth_ - 1].firstNote); break;
            case Slot::Entry: return AddNote();   // not an array: every position reads empty
            case Slot::Time: song_.notes.back().time = leaf.ToFloat(); break;
            case Slot::Lane: SetLane(leaf.ToInt()); break;
            case Slot::Length: song_.notes.back().length = leaf.ToFloat(); break;
        }
        return true;
    }

    void SetLane(int laneValue) {
        Note& note = song_.notes.back();
        note.direct = laneValue % 4;            // C++ keeps the sign of the lane value
        note.mustClick = laneValue <= 3;        // provisional: the section's flag decides
    }

    bool Push(Frame kind) {
        FrameState state{kind};
        if (kind == Frame::SectionObject) state.firstNote = song_.notes.size();
        frames_[depth_++] = state;
        return true;
    }

    bool StartContainer(bool isObject) {
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return true;
        }
        if (depth_ == 0) {
            if (!isObject) return Fail("top level is not an object");
            return Push(Frame::Root);
        }
        const Slot slot = NextSlot();
        if (isObject) {
            if (slot == Slot::Song) {
                RestartSong();
                songIsObject_ = true;
                return Push(Frame::SongObject);
            }
            if (slot == Slot::Section) return Push(Frame::SectionObject);
        } else {
            if (slot == Slot::Notes) {
                song_.notes.clear();
                song_.mustClickNote = 0;
                return Push(Frame::NotesArray);
            }
            if (slot == Slot::SectionNotes) {
                song_.notes.resize(frames_[depth_ - 1].firstNote);
                return Push(Frame::SectionNotesArray);
            }
            if (slot == Slot::Entry) return AddNote() && Push(Frame::EntryArray);
        }
        // Any other container stands where a leaf (or the other kind of container) is wanted:
        // it reads as the default, and its contents are skipped.
        ++skipDepth_;
        return ApplyDefault(slot);
    }

    bool ApplyDefault(Slot slot) {
        switch (slot) {
            case Slot::Song: RestartSong(); return true;
            case Slot::Title: song_.song.clear(); return true;
            case Slot::NeedsVoices: song_.needsVoices = false; return true;
            case Slot::Speed: speedState_ = SpeedState::NotNumber; return true;
            case Slot::Bpm: song_.bpm = 0; return true;
            case Slot::Notes: song_.notes.clear(); song_.mustClickNote = 0; return true;
            case Slot::MustHit: frames_[depth_ - 1].mustHit = false; return true;
            case Slot::SectionNotes: song_.notes.resize(frames_[depth_ - 1].firstNote); return true;
            case Slot::Entry: return AddNote();
            case Slot::Time: song_.notes.back().time = 0; return true;
            case Slot::Lane: SetLane(0); return true;
            case Slot::Length: song_.notes.back().length = 0; return true;
            default: return true;
        }
    }

    bool EndContainer() {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        const FrameState& closing = frames_[--depth_];
        if (closing.kind == Frame::SectionObject) {
            for (std::size_t i = closing.firstNote; i < song_.notes.size(); ++i) {
                Note& note = song_.notes[i];
                note.mustClick = closing.mustHit && note.mustClick;
                song_.mustClickNote += note.mustClick ? 1 : 0;
            }
        }
        return true;
    }

    static constexpr std::size_t kFrames = 6;   // root > song > notes > section > sectionNotes > entry
    std::array<FrameState, kFrames> frames_{};
    std::size_t depth_ = 0;
    std::size_t skipDepth_ = 0;   // > 0 while inside a container whose contents are not read
    Slot pendingKey_ = Slot::Ignored;

    Song song_;
    bool songIsObject_ = false;
    SpeedState speedState_ = SpeedState::Missing;
    float speedValue_ = 0;
    std::string reason_;
};

template <typename Input>
SongReadResult Read(Input&& input, std::string_view source) {
    SongReadResult result;
    result.file = std::string(source);
    try {
        ChartHandler handler;
        const bool parsed = json::sax_parse(std::forward<Input>(input), &handler);
        if (parsed && !handler.failed()) result.song = handler.TakeSong();
        if (!result.song) result.reason = handler.failed() ? handler.reason() : "not JSON";
    } catch (const std::bad_alloc&) {
        result.reason = "out of memory";
    } catch (const std::exception& ex) {
        result.reason = std::string("cannot read: ") + ex.what();
    }
    return result;
}

}  // namespace

namespace {

// Reads a descriptor a buffer at a time for the streaming reader; closes it when done.
class DescriptorBuffer final : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) {}
    ~DescriptorBuffer() override { ::close(fd_); }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        ssize_t got;
        do got = ::read(fd_, buffer_.data(), buffer_.size());
        while (got < 0 && errno == EINTR);
        if (got <= 0) return traits_type::eof();   // a read error reads as the end: the text is then cut short
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd_;
    std::array<char, 1 << 16> buffer_;
};

}  // namespace

SongReadResult SongReader::ParseSongData(std::string_view text, std::string_view source) {
    return Read(text, source);
}

SongReadResult SongReader::ReadFromJsonFile(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        SongReadResult result;
        result.file = name;
        result.reason = "is a directory";
        return result;
    }
    // Opened without waiting and only as a regular file: the chart may be a player's, and one
    // swapped for a FIFO after it was listed would otherwise block the frame.
    std::string why;
    const int fd = engine::OpenForReading(path, why);
    if (fd < 0) {
        SongReadResult result;
        result.file = name;
        result.reason = "cannot open: " + why;
        return result;
    }
    DescriptorBuffer buffer(fd);
    std::istream stream(&buffer);
    SongReadResult result = Read(static_cast<std::istream&>(stream), name);
    if (!result.song && stream.bad()) result.reason = "cannot read: input error";
    return result;
}

}  // namespace gameplay
