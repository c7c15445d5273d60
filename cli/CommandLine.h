#pragma once

#include <string>
#include <vector>

/**
    One setting from the command line that changes the processor, kept in command-line order: a saved state
    (--state) is applied where it stands, so options after it override it and options before it are overridden.
*/
struct Setting
{
    enum class Kind
    {
        parameter,  // index: host parameter (Parameters::Index), value: its host value 0..1
        bass,    // index: bass boost choice 0..3
        lfe,     // index: LFE choice (Parameters::lfeNames)
        layout,  // index: input layout 0..9
        sofa,    // path: SOFA file, as given
        hrirEq,  // index: HRIR EQ of SOFA sets, 0 off, 1 diffuse-field
        state    // path: saved state file, as given
    };

    Kind kind = Kind::parameter;
    float value = 0.0f;
    int index = 0;
    std::string path;
    std::string stateBytes;  // state: the file's bytes, read once before any job starts
};

/** Everything the command line asks for. Plain data; filled by CommandLine::parse. */
struct RenderOptions
{
    std::vector<Setting> settings;
    std::vector<std::string> inputs;
    std::string output;         // single-file form
    std::string outDir;         // --out-dir form; output empty then
    std::string saveStatePath;  // empty: no --save-state
    float yaw = 0.0f;           // head orientation in degrees, as last given (also a setting, in order)
    float pitch = 0.0f;
    float roll = 0.0f;
    std::string plotPath;       // empty: no --plot
    std::string headTrackPath;  // empty: no --head-track; else it replaces yaw, pitch and roll

    /** HRIR sets then carry every direction (a slower load): for an orientation or a track, and for a saved
        state, which may hold one. */
    bool wantsHeadTracking() const noexcept
    {
        for (const auto& s : settings)
            if (s.kind == Setting::Kind::state)
                return true;
        return ! headTrackPath.empty() || yaw != 0.0f || pitch != 0.0f || roll != 0.0f;
    }
    int blockSize = 512;
    bool raw = false;
    int bits = 0;               // 0: the format's default (32-bit float for WAV, 24 for FLAC)
    int jobs = 0;               // 0: all cores
    bool quiet = false;
    bool help = false;
    bool version = false;
};

/** What an output file name asks for, by its extension (letter case ignored). */
enum class OutputKind
{
    wav,       // .wav, .wave, or no extension
    aiff,      // .aif, .aiff
    flac,      // .flac
    unknown    // anything else: refused
};

/**
    Parses the arguments of orvalinth-render. Options may stand before, between or after the file names;
    "--opt=value" is accepted as well as "--opt value", and "--" ends the options. The options are one table
    (CommandLine.cpp): each row has its name, value name, help text and the function that stores its value, so the
    help text lists exactly what is parsed.

    Threads: [main thread] only; no state.
*/
class CommandLine
{
public:
    /** The whole --help text. */
    static std::string helpText();

    /** "orvalinth-render VERSION". */
    static std::string versionText();

    /** Fills options from args (without the program name). False with a one-line reason on a usage error;
        --help and --version stop parsing and succeed with options.help or options.version set. */
    static bool parse (const std::vector<std::string>& args, RenderOptions& options, std::string& error);

    /** Layout index for an index text "0".."9", a layout name, its roles separated by commas, "Ls"/"Rs" for the
        surrounds of a 5.1 order, or an alias ("1.0", "2.0", "5.1", "7.1"); letter case and surrounding blanks
        ignored. -1 when it names none. */
    static int findLayout (const std::string& text);

    static OutputKind outputKind (const std::string& path);
};
