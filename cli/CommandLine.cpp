#include "cli/CommandLine.h"

#include "processor/InputLayout.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

const char* const CommandLine::usage =
    "orvalinth-render [options] INPUT OUTPUT\n"
    "orvalinth-render [options] INPUT... --out-dir DIR\n"
    "  --layout L      input layout: an index 0-9 or its name as the options panel shows it\n"
    "                  (\"Mono\", \"Stereo\", \"L R C LFE Lsr Rsr\", ...); default: chosen from the\n"
    "                  file's channel count as a generic host would (1, 2, 6, 8 channels)\n"
    "  --angle DEG     0..360, default 0          (Angle parameter = DEG / 360)\n"
    "  --width PCT     0..100, default 100        (Width parameter = PCT / 100)\n"
    "  --gain DB       -90..10, default 0         (Gain parameter = (DB + 90) / 100)\n"
    "  --bass B        off | +3 | +6 | +9, default off\n"
    "  --sofa FILE     HRIRs from a SOFA file instead of the built-in set\n"
    "  --state FILE    start from a saved plug-in state (the bytes that the plug-in's\n"
    "                  getStateInformation writes); options given after it override it\n"
    "  --save-state FILE   write the final state, as the plug-in would save it\n"
    "  --block N       host block size, 1..1048576, default 512\n"
    "  --raw           no latency compensation (see below)\n"
    "  --bits B        16 | 24 | 32 (float), default 32 for WAV\n"
    "  --jobs N        files rendered in parallel with --out-dir, default: all cores\n"
    "  --quiet         no progress bar\n";

namespace
{
std::string trimmedLower (const std::string& text)
{
    auto begin = text.find_first_not_of (" \t");
    if (begin == std::string::npos)
        return {};
    auto end = text.find_last_not_of (" \t");
    std::string result = text.substr (begin, end - begin + 1);
    std::transform (result.begin(), result.end(), result.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return result;
}

// Whole text must be a finite number: "12abc", "" and "nan" are refused.
bool parseNumber (const std::string& text, double& value)
{
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod (text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite (value);
}

bool parseInteger (const std::string& text, long long& value)
{
    if (text.empty() || ! (std::isdigit ((unsigned char) text.front()) || text.front() == '-' || text.front() == '+'))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll (text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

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

// Options that take a value.
const char* const valueOptions[] = { "--layout", "--angle", "--width", "--gain", "--bass", "--sofa", "--state",
                                     "--save-state", "--block", "--bits", "--jobs", "--out-dir" };

bool takesValue (const std::string& name)
{
    return std::find_if (std::begin (valueOptions), std::end (valueOptions), [&] (const char* o) { return name == o; })
           != std::end (valueOptions);
}
} // namespace

int CommandLine::findLayout (const std::string& text)
{
    const auto t = trimmedLower (text);
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '9')
        return t[0] - '0';
    for (int i = 0; i < InputLayout::count; ++i)
        if (t == trimmedLower (InputLayout::names[i]))
            return i;
    return -1;
}

bool CommandLine::isFlacName (const std::string& path)
{
    const auto t = trimmedLower (path);
    return t.size() >= 5 && t.compare (t.size() - 5, 5, ".flac") == 0;
}

bool CommandLine::parse (const std::vector<std::string>& args, RenderOptions& options, std::string& error)
{
    options = RenderOptions();
    std::vector<std::string> positional;
    bool optionsEnded = false;
    bool outDirGiven = false;

    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];

        if (optionsEnded || arg.size() < 2 || arg.compare (0, 2, "--") != 0)
        {
            if (! optionsEnded && arg.size() > 1 && arg[0] == '-')
            {
                error = "unknown option " + arg;
                return false;
            }
            positional.push_back (arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        std::string name = arg;
        std::string value;
        bool hasValue = false;
        if (auto eq = arg.find ('='); eq != std::string::npos)
        {
            name = arg.substr (0, eq);
            value = arg.substr (eq + 1);
            hasValue = true;
        }

        if (name == "--help")
        {
            options.help = true;
            return true;
        }
        if (name == "--raw" || name == "--quiet")
        {
            if (hasValue)
            {
                error = name + " takes no value";
                return false;
            }
            (name == "--raw" ? options.raw : options.quiet) = true;
            continue;
        }
        if (! takesValue (name))
        {
            error = "unknown option " + name;
            return false;
        }
        if (! hasValue)
        {
            if (i + 1 >= args.size())
            {
                error = name + " needs a value";
                return false;
            }
            value = args[++i];
        }

        double number = 0.0;
        long long integer = 0;
        auto rangeError = [&] (const char* range) {
            error = name + " " + value + ": expected " + range;
            return false;
        };

        if (name == "--angle" || name == "--width" || name == "--gain")
        {
            Setting s;
            if (name == "--angle")
            {
                if (! parseNumber (value, number) || number < 0.0 || number > 360.0)
                    return rangeError ("degrees from 0 to 360");
                s.kind = Setting::Kind::angle;
                s.value = (float) (number / 360.0);
            }
            else if (name == "--width")
            {
                if (! parseNumber (value, number) || number < 0.0 || number > 100.0)
                    return rangeError ("a percentage from 0 to 100");
                s.kind = Setting::Kind::width;
                s.value = (float) (number / 100.0);
            }
            else
            {
                if (! parseNumber (value, number) || number < -90.0 || number > 10.0)
                    return rangeError ("decibels from -90 to 10");
                s.kind = Setting::Kind::gain;
                s.value = (float) ((number + 90.0) / 100.0);
            }
            options.settings.push_back (s);
        }
        else if (name == "--bass" || name == "--layout")
        {
            const bool bass = name == "--bass";
            Setting s;
            s.kind = bass ? Setting::Kind::bass : Setting::Kind::layout;
            s.index = bass ? bassChoiceFor (value) : findLayout (value);
            if (s.index < 0)
                return rangeError (bass ? "off, +3, +6 or +9" : "an index 0-9 or a layout name such as \"L R C LFE Lsr Rsr\"");
            options.settings.push_back (s);
        }
        else if (name == "--sofa" || name == "--state")
        {
            if (value.empty())
                return rangeError ("a file name");
            Setting s;
            s.kind = name == "--sofa" ? Setting::Kind::sofa : Setting::Kind::state;
            s.path = value;
            options.settings.push_back (s);
        }
        else if (name == "--save-state" || name == "--out-dir")
        {
            if (value.empty())
                return rangeError (name == "--out-dir" ? "a folder name" : "a file name");
            (name == "--out-dir" ? options.outDir : options.saveStatePath) = value;
            outDirGiven = outDirGiven || name == "--out-dir";
        }
        else if (name == "--block")
        {
            if (! parseInteger (value, integer) || integer < 1 || integer > 1048576)
                return rangeError ("an integer from 1 to 1048576");
            options.blockSize = (int) integer;
        }
        else if (name == "--bits")
        {
            if (! parseInteger (value, integer) || (integer != 16 && integer != 24 && integer != 32))
                return rangeError ("16, 24 or 32");
            options.bits = (int) integer;
        }
        else if (name == "--jobs")
        {
            if (! parseInteger (value, integer) || integer < 1 || integer > 1024)
                return rangeError ("an integer from 1 to 1024");
            options.jobs = (int) integer;
        }
    }

    if (outDirGiven)
    {
        if (positional.empty())
        {
            error = "no INPUT given";
            return false;
        }
        options.inputs = positional;
        return true;
    }

    if (positional.size() != 2)
    {
        error = positional.size() < 2 ? "INPUT and OUTPUT are needed (or INPUT... --out-dir DIR)"
                                      : "more than one INPUT needs --out-dir DIR";
        return false;
    }
    options.inputs = { positional[0] };
    options.output = positional[1];
    if (isFlacName (options.output) && options.bits == 32)
    {
        error = "--bits 32: FLAC output holds 16 or 24 bits";
        return false;
    }
    return true;
}
