/*
 * Turns the renderer's command-line arguments into a RenderOptions and builds the --help text from
 * the same table. parse walks the arguments and separates positionals from options. It splits
 * "--name=value" or takes the next argument as the value, looks the name up in the options table
 * and calls that entry's store function. A store function checks the value and then either appends
 * a Setting to options.settings, in command-line order, or writes a field of RenderOptions
 * directly. After the loop, the positionals decide between a batch run (--out-dir), a plot alone,
 * or one INPUT and one OUTPUT. Adding an entry to the table adds its parsing and its help lines
 * together.
 */
#include "cli/CommandLine.h"

#include "processor/InputLayout.h"
#include "processor/Parameters.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace
{
// Strips only spaces and tabs, at both ends, and lowercases the rest; an empty or all-blank text
// gives "". For example "  Off\t" gives "off".
std::string trimmedLower (const std::string& text)
{
    auto begin = text.find_first_not_of (" \t");
    if (begin == std::string::npos)
        return {};
    auto end = text.find_last_not_of (" \t");
    // end is inclusive, hence the +1: in " ab " begin is 1 and end is 2, so two characters are
    // kept.
    std::string result = text.substr (begin, end - begin + 1);
    std::transform (result.begin(), result.end(), result.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return result;
}

// Whole text must be a finite number: "12abc", "" and "nan" are refused.
bool parseNumber (const std::string& text, double& value)
{
    // Leading blanks are refused here because strtod would skip them silently. Trailing blanks
    // fail the end check below.
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        return false;
    char* end = nullptr;
    // errno is cleared so that only an ERANGE from this call counts; "1e999" overflows and is
    // refused, and isfinite refuses "inf" and "nan".
    errno = 0;
    value = std::strtod (text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite (value);
}

// Base-10 whole number with an optional sign. The first-character test keeps strtoll from skipping
// leading blanks, and "+" alone fails because strtoll then consumes nothing.
bool parseInteger (const std::string& text, long long& value)
{
    if (text.empty() || ! (std::isdigit ((unsigned char) text.front()) || text.front() == '-' || text.front() == '+'))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll (text.c_str(), &end, 10);
    // ERANGE catches values beyond long long, and end must reach the terminator, so "16x" and
    // "1.5" are refused.
    return errno == 0 && end == text.c_str() + text.size();
}

// Maps the --bass text to a choice index 0 to 3, or -1 when unrecognised. The text is trimmed and
// lowercased first, so " OFF " and "+6" are both accepted.
int bassChoiceFor (const std::string& text)
{
    const auto t = trimmedLower (text);
    if (t == "off" || t == "0")
        return 0;
    if (t == "+3" || t == "3")
        return 1;
    if (t == "+6" || t == "6")
        return 2;
    if (t == "+9" || t == "9")
        return 3;
    return -1;
}


using Store = bool (*) (const std::string& value, RenderOptions& options, std::string& expected);

/** One option: its name, the name of its value (nullptr: a switch), its lines in --help, and what it stores. */
struct Option
{
    const char* name;
    // nullptr marks a switch: parse refuses "--name=value" for it and does not take the next
    // argument as its value.
    const char* valueName;
    const char* help;  // continuation lines start with a newline
    // Returns false and fills expected with the accepted form when the value is refused; on
    // success it records the value in the options.
    Store store;
};

// Only kind is set; every other field of the Setting keeps its default.
Setting setting (Setting::Kind kind)
{
    Setting s;
    s.kind = kind;
    return s;
}

// Stores the path as given; nothing here checks that the file exists.
bool storePath (Setting::Kind kind, const std::string& value, RenderOptions& options, std::string& expected)
{
    if (value.empty())
        return (expected = "a file name"), false;
    auto s = setting (kind);
    s.path = value;
    options.settings.push_back (s);
    return true;
}

// --angle, --width and --gain: a number in the unit the editor shows, within the parameter's range.
bool storeParameter (Parameters::Index parameter, const char* range, const std::string& value, RenderOptions& options,
                     std::string& expected)
{
    // The number is checked in the units the editor shows, with inclusive bounds, and converted to
    // the parameter's own value only afterwards.
    const auto& info = Parameters::info[parameter];
    double number = 0.0;
    if (! parseNumber (value, number) || number < info.displayMinimum || number > info.displayMaximum)
        return (expected = range), false;
    auto s = setting (Setting::Kind::parameter);
    s.index = parameter;
    s.value = Parameters::fromDisplay (parameter, number);
    options.settings.push_back (s);
    return true;
}

// --yaw, --pitch and --roll: degrees within the parameter's range, kept as the parameter's value and in target.
bool storeOrientation (Parameters::Index parameter, const std::string& value, RenderOptions& options, float& target,
                       std::string& expected)
{
    // The message is built from the display maximum alone, as a symmetric range; for yaw it reads
    // "degrees from -180 to 180".
    const auto limit = (int) Parameters::info[parameter].displayMaximum;
    const auto range = "degrees from " + std::to_string (-limit) + " to " + std::to_string (limit);
    if (! storeParameter (parameter, range.c_str(), value, options, expected))
        return false;
    // Reads back the value storeParameter has just appended, so target holds degrees taken from
    // the same value that the Setting carries.
    target = Parameters::orientationDegrees (parameter, options.settings.back().value);
    return true;
}

// Bounds are inclusive. The callers pass highs of 1048576 and 1024, which fit in int, so the cast
// keeps the value.
bool storeInteger (const std::string& value, long long low, long long high, int& target, std::string& expected)
{
    long long integer = 0;
    if (! parseInteger (value, integer) || integer < low || integer > high)
        return (expected = "an integer from " + std::to_string (low) + " to " + std::to_string (high)), false;
    target = (int) integer;
    return true;
}

// The entries' order is the order of the OPTIONS section in --help; names are matched exactly, so
// they are case-sensitive.
const Option options[] = {
    { "--layout", "L", "input layout: an index 0-9, a name from LAYOUTS below, or 5.1 / 7.1;\n"
                       "default: chosen from the file's channel count (1, 2, 6 or 8 channels;\n"
                       "other counts need --layout)",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          auto s = setting (Setting::Kind::layout);
          // findLayout returns -1 when nothing matches, which is the refusal case just below.
          s.index = CommandLine::findLayout (value);
          if (s.index < 0)
              return (expected = "an index 0-9, a layout name such as \"L R C LFE Lsr Rsr\", 5.1 or 7.1"), false;
          o.settings.push_back (s);
          return true;
      } },
    { "--angle", "DEG", "0..360, default 0: the direction the channels gather toward as Width\n"
                        "goes below 100 % (see ANGLE AND WIDTH)",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          return storeParameter (Parameters::angle, "degrees from 0 to 360", value, o, expected);
      } },
    { "--width", "PCT", "0..100, default 100: how far the channels keep their own loudspeakers",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          return storeParameter (Parameters::width, "a percentage from 0 to 100", value, o, expected);
      } },
    { "--gain", "DB", "-90..10, default 0",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          return storeParameter (Parameters::gain, "decibels from -90 to 10", value, o, expected);
      } },
    { "--bass", "B", "bass boost: off | +3 | +6 | +9 (dB), default off",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          auto s = setting (Setting::Kind::bass);
          s.index = bassChoiceFor (value);
          if (s.index < 0)
              return (expected = "off, +3, +6 or +9"), false;
          o.settings.push_back (s);
          return true;
      } },
    { "--lfe", "MODE", "the LFE channel of 5.1 and 7.1: monitor (low-passed at 120 Hz, +10 dB,\n"
                      "on both ears, as a calibrated room plays it; the default) | rear\n"
                      "(a loudspeaker behind the listener) | off",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          auto s = setting (Setting::Kind::lfe);
          const auto t = trimmedLower (value);
          // -1 is the refusal sentinel for any word other than the three modes.
          s.index = t == "rear" ? LfeMonitor::rear : t == "monitor" ? LfeMonitor::monitor : t == "off" ? LfeMonitor::off : -1;
          if (s.index < 0)
              return (expected = "rear, monitor or off"), false;
          o.settings.push_back (s);
          return true;
      } },
    { "--sofa", "FILE", "HRIRs from a SOFA file instead of the built-in set",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          return storePath (Setting::Kind::sofa, value, o, expected);
      } },
    { "--yaw", "DEG", "-180..180, default 0: the listener's head turned right (positive) or left;\n"
                      "the loudspeakers stay in the room (see HEAD TRACKING in the README)",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          return storeOrientation (Parameters::yaw, value, o, o.yaw, expected);
      } },
    { "--pitch", "DEG", "-90..90, default 0: nose up (positive) or down",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          return storeOrientation (Parameters::pitch, value, o, o.pitch, expected);
      } },
    { "--roll", "DEG", "-180..180, default 0: right ear down (positive) or up",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          return storeOrientation (Parameters::roll, value, o, o.roll, expected);
      } },
    { "--head-track", "FILE", "a recorded head movement: CSV rows of time in seconds, yaw, pitch,\n"
                              "roll (degrees), interpolated linearly; replaces --yaw/--pitch/--roll",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          if (value.empty())
              return (expected = "a file name"), false;
          o.headTrackPath = value;
          return true;
      } },
    { "--hrir-eq", "E", "off | diffuse, default diffuse: SOFA sets low-frequency extended,\n"
                        "diffuse-field equalised and level-matched to the built-in set\n"
                        "(off: the file's responses as they are)",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          const auto t = trimmedLower (value);
          auto s = setting (Setting::Kind::hrirEq);
          // 0 is off and 1 is diffuse; any other word gives -1 and is refused.
          s.index = t == "off" ? 0 : t == "diffuse" ? 1 : -1;
          if (s.index < 0)
              return (expected = "off or diffuse"), false;
          o.settings.push_back (s);
          return true;
      } },
    { "--plot", "FILE.png", "draw the magnitude responses of the HRIRs in use (both ears, each\n"
                            "virtual speaker) at the first input's rate, or 48000 Hz without input",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          if (value.empty())
              return (expected = "a file name"), false;
          o.plotPath = value;
          return true;
      } },
    { "--state", "FILE", "start from a saved plug-in state (the bytes that the plug-in's\n"
                         "getStateInformation writes); options given after it override it",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          return storePath (Setting::Kind::state, value, o, expected);
      } },
    { "--save-state", "FILE", "write the final state, as the plug-in would save it",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          if (value.empty())
              return (expected = "a file name"), false;
          o.saveStatePath = value;
          return true;
      } },
    { "--block", "N", "host block size, 1..1048576, default 512 (the output does not depend on it)",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          return storeInteger (value, 1, 1048576, o.blockSize, expected);
      } },
    { "--raw", nullptr, "no latency compensation: the output is what the plug-in gives a host,\n"
                        "536 samples late; default: aligned with the input and as long",
      [] (const std::string&, RenderOptions& o, std::string&) { return o.raw = true; } },
    { "--bits", "B", "16 | 24 (integer) | 32 (float, WAV only); default 32 for WAV,\n"
                     "24 for AIFF and FLAC",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          // Only the three sizes are accepted here; whether the size suits the output format is
          // checked later in parse, once OUTPUT is known.
          long long integer = 0;
          if (! parseInteger (value, integer) || (integer != 16 && integer != 24 && integer != 32))
              return (expected = "16, 24 or 32"), false;
          o.bits = (int) integer;
          return true;
      } },
    { "--out-dir", "DIR", "render every INPUT to DIR/<its name>.wav",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          if (value.empty())
              return (expected = "a folder name"), false;
          o.outDir = value;
          return true;
      } },
    { "--jobs", "N", "files rendered in parallel with --out-dir, default: all cores",
      [] (const std::string& value, RenderOptions& o, std::string& expected) {
          return storeInteger (value, 1, 1024, o.jobs, expected);
      } },
    { "--quiet", nullptr, "no progress bar, no SOFA report, no summary (errors and warnings stay)",
      [] (const std::string&, RenderOptions& o, std::string&) { return o.quiet = true; } },
    { "--version", nullptr, "print the version and stop",
      [] (const std::string&, RenderOptions& o, std::string&) { return o.version = true; } },
    { "--help", nullptr, "print this text and stop",
      [] (const std::string&, RenderOptions& o, std::string&) { return o.help = true; } },
};

// Linear search for an exact name match; nullptr means the option is unknown.
const Option* findOption (const std::string& name)
{
    for (const auto& o : options)
        if (name == o.name)
            return &o;
    return nullptr;
}

// Lowercases without trimming, unlike trimmedLower; outputKind uses it on an extension.
std::string lowered (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}
} // namespace

std::string CommandLine::versionText()
{
    // ORVALINTH_VERSION is a macro supplied by the build.
    return std::string ("orvalinth-render ") + ORVALINTH_VERSION;
}

std::string CommandLine::helpText()
{
    std::ostringstream text;
    text << "Renders audio files to binaural stereo with the Orvalinth plug-in's processor, as a host would.\n\n"
            "usage: orvalinth-render [options] INPUT OUTPUT\n"
            "       orvalinth-render [options] INPUT... --out-dir DIR\n"
            "       orvalinth-render [options] --plot FILE.png\n\n"
            "INPUT: WAV, AIFF or FLAC. OUTPUT: .wav, .aif/.aiff or .flac (format by extension).\n\n"
            "OPTIONS\n";
    for (const auto& o : options)
    {
        // The value name follows the option name only for options that take a value.
        std::string head = std::string ("  ") + o.name + (o.valueName != nullptr ? std::string (" ") + o.valueName : "");
        // Pads to column 20, or two blanks past the head if it is longer. "  --angle DEG" (13
        // characters) becomes 20 wide, and "  --save-state FILE" (19) becomes 21.
        head.resize (std::max<size_t> (head.size() + 2, 20), ' ');
        std::string help = o.help;
        // After each newline 20 blanks are inserted, and the search resumes 21 places on, at the
        // first character of the indented text. For "a\nb" the newline is at 1, the blanks go in
        // at 2, and the next search starts at 22, on "b".
        for (size_t at = 0; (at = help.find ('\n', at)) != std::string::npos; at += 21)
            help.insert (at + 1, 20, ' ');
        text << head << help << '\n';
    }
    text << "\nLAYOUTS (--layout: the index or the name; the name lists the loudspeaker of channel 1, 2, ...)\n";
    // Lists every layout by index and name; four of them get a note, including the default choices
    // for 6 and 8 channels.
    for (int i = 0; i < InputLayout::count; ++i)
    {
        text << "  " << i << "  " << InputLayout::names[i];
        if (i == InputLayout::mono)
            text << " (channel 1 only)";
        else if (i == InputLayout::stereo)
            text << " (L R)";
        else if (i == InputLayout::lrcLfeLsrRsr)
            text << "  = 5.1, the WAV order; chosen for 6 channels";
        else if (i == InputLayout::lrcLfeLsrRsrLssRss)
            text << "  = 7.1, the WAV order; chosen for 8 channels";
        text << '\n';
    }
    text << "  L R: front left and right (330 and 30 degrees), C: centre (0), LFE: low-frequency effects\n"
            "  (placed at 180), Lss Rss: side surrounds (270, 90), Lsr Rsr: rear surrounds (240, 120).\n"
            "  Also accepted: roles separated by commas, Ls/Rs for the surrounds of a 5.1 order,\n"
            "  1.0 (Mono), 2.0 (Stereo). Files of 3, 4, 5, 7 or more than 8 channels need --layout;\n"
            "  a layout reads the file's first channels.\n"
            "\nANGLE AND WIDTH\n"
            "  Each channel is heard from its own loudspeaker's direction (the bearings above, clockwise\n"
            "  from the front: 0 = front, 90 = right, 180 = behind, 270 = left).\n"
            "  Width 100 %: every channel stays at its own loudspeaker, and Angle changes nothing.\n"
            "  Below 100 %: every channel moves from its loudspeaker toward the direction Angle, along\n"
            "  both arcs of the circle; at 0 % all channels are heard from Angle.\n"
            "\nEXIT STATUS\n"
            "  0 every file written, 1 a file could not be read, rendered or written, 2 a usage error\n"
            "  (nothing written), 130 interrupted (nothing partial left behind).\n";
    return text.str();
}

// Returns a layout index, or -1. A single digit is taken as the index itself, and the four
// shorthands map to fixed layouts. Otherwise the text is read as a list of roles and compared with
// each layout's name.
int CommandLine::findLayout (const std::string& text)
{
    auto t = trimmedLower (text);
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '9')
        return t[0] - '0';
    if (t == "1.0")
        return InputLayout::mono;
    if (t == "2.0")
        return InputLayout::stereo;
    if (t == "5.1")
        return InputLayout::lrcLfeLsrRsr;
    if (t == "7.1")
        return InputLayout::lrcLfeLsrRsrLssRss;

    // Roles as words: blanks or commas between them; Ls and Rs are unambiguous in the six-channel orders only.
    std::replace (t.begin(), t.end(), ',', ' ');
    std::istringstream words (t);
    std::vector<std::string> roles;
    for (std::string w; words >> w;)
        roles.push_back (w);
    // The rewrite applies only with six roles. "L R C LFE Ls Rs" becomes "l r c lfe lsr rsr",
    // which matches the 5.1 WAV order.
    if (roles.size() == 6)
        for (auto& r : roles)
            r = r == "ls" ? "lsr" : r == "rs" ? "rsr" : r;
    std::string joined;
    for (const auto& r : roles)
        joined += (joined.empty() ? "" : " ") + r;

    // Names are compared trimmed and lowercased, so the match ignores case.
    for (int i = 0; i < InputLayout::count; ++i)
        if (joined == trimmedLower (InputLayout::names[i]))
            return i;
    return -1;
}

// Only the file name is examined, so dots in folder names do not count. A name without a dot, or
// one whose only dot is its first character such as ".flac", counts as WAV. The extension is
// lowercased, so "mix.FLAC" gives flac.
OutputKind CommandLine::outputKind (const std::string& path)
{
    const auto name = std::filesystem::path (path).filename().string();
    const auto dot = name.rfind ('.');
    if (dot == std::string::npos || dot == 0)
        return OutputKind::wav;
    const auto ext = lowered (name.substr (dot));
    if (ext == ".wav" || ext == ".wave")
        return OutputKind::wav;
    if (ext == ".aif" || ext == ".aiff")
        return OutputKind::aiff;
    if (ext == ".flac")
        return OutputKind::flac;
    return OutputKind::unknown;
}

bool CommandLine::parse (const std::vector<std::string>& args, RenderOptions& result, std::string& error)
{
    // Reset first, so no value from an earlier call survives; the first problem found stops
    // parsing and returns false with error set.
    result = RenderOptions();
    std::vector<std::string> positional;
    bool optionsEnded = false;

    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];

        // Anything not starting with "--", or anything after "--", is positional; a lone "-" is
        // kept as positional, but single-dash options such as "-h" are refused.
        if (optionsEnded || arg.size() < 2 || arg.compare (0, 2, "--") != 0)
        {
            if (! optionsEnded && arg.size() > 1 && arg[0] == '-')
                return (error = "unknown option " + arg), false;
            positional.push_back (arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        std::string name = arg, value;
        bool hasValue = false;
        // Splits at the first '=', so the value may itself contain '='. "--sofa=" gives an empty
        // value, which the store function refuses.
        if (auto eq = arg.find ('='); eq != std::string::npos)
        {
            name = arg.substr (0, eq);
            value = arg.substr (eq + 1);
            hasValue = true;
        }

        const auto* option = findOption (name);
        if (option == nullptr)
            return (error = "unknown option " + name), false;
        if (option->valueName == nullptr && hasValue)
            return (error = name + " takes no value"), false;
        if (option->valueName != nullptr && ! hasValue)
        {
            if (i + 1 >= args.size())
                return (error = name + " needs a value"), false;
            // The next argument is taken as the value even if it begins with '-', which lets
            // "--gain -6" through.
            value = args[++i];
        }

        std::string expected;
        if (! option->store (value, result, expected))
            return (error = name + " " + value + ": expected " + expected), false;
        // --help or --version ends parsing at once: later arguments, even invalid ones, are not
        // examined, and the positional checks are skipped.
        if (result.help || result.version)
            return true;
    }

    // With --out-dir every positional is an INPUT and output stays empty; the format and --bits
    // checks below do not apply.
    if (! result.outDir.empty())
    {
        if (positional.empty())
            return (error = "no INPUT given"), false;
        result.inputs = positional;
        return true;
    }

    // A plot with no positionals needs neither INPUT nor OUTPUT. With positionals present, the
    // two-argument rule below still applies.
    if (positional.empty() && ! result.plotPath.empty())
        return true; // the plot alone
    if (positional.size() != 2)
    {
        error = positional.size() < 2 ? "INPUT and OUTPUT are needed (or INPUT... --out-dir DIR)"
                                      : "more than one INPUT needs --out-dir DIR";
        return false;
    }
    result.inputs = { positional[0] };
    result.output = positional[1];
    const auto kind = outputKind (result.output);
    if (kind == OutputKind::unknown)
        return (error = "cannot write " + result.output + ": name the output .wav, .aif, .aiff or .flac"), false;
    // Refuses 32 bits for AIFF or FLAC, whose output holds 16 or 24 bits; only WAV takes 32-bit
    // float.
    if (kind != OutputKind::wav && result.bits == 32)
        return (error = std::string ("--bits 32: ") + (kind == OutputKind::flac ? "FLAC" : "AIFF")
                        + " output holds 16 or 24 bits (32-bit float is WAV only)"), false;
    return true;
}
