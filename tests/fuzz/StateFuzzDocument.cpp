// Fuzz target: "Root" documents built from the input bytes and wrapped as the framework wraps a state
// (copyXmlToBinary): the ten names in any letter case, misspelt and unknown names, repeated and missing
// elements, odd numbers, long texts, nested and mixed content, paths to missing files, special files and URLs,
// and now and then a real SOFA file.

#include "StateFuzzCheck.h"

#include "processor/PluginProcessor.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace
{
    constexpr const char* names[] { "Angle",  "Width",          "Gain",        "idxInputConfig", "idxBassBoost",
                                    "idxGUI", "SofaPresetName", "idxHrirType", "lockWidth",      "idxHrirEq",
                                    "idxLfe", "Yaw",            "Pitch",       "Roll",           "oscPort",
                                    "oscNetwork", "oscInvertYaw", "oscInvertPitch", "oscInvertRoll", "oscOn" };

    constexpr const char* rootNames[] { "Root", "root", "ROOT", "State", "Orvalinth", "a" };

    constexpr const char* oddNumbers[] {
        "0",     "1",          "-1",          "0.9",   "2.7",        "1.9",          "3",    "-0",          "nan",
        "NaN",   "-nan",       "inf",         "-inf",  "Infinity",   "1e39",         "-1e39", "3.4028235e38", "1e-45",
        "1e-38", "2147483647", "2147483648",  "-2147483648", "-2147483649", "99999999999999999999999", "1e10",
        "0x1p3", " 3",         "\t\n 2",      "3abc",  "+2",         "--1",          ".5",   "5.",          "1,5",
        "9",     "10",         "-2",          "4.999999", "1e308",   "-1e-320",      "",     "e5",          "- 1"
    };

    constexpr const char* locations[] {
        "http://127.0.0.1:9/set.sofa",       "https://127.0.0.1:9/set.sofa", "file:///nonexistent/set.sofa",
        "dap4://127.0.0.1:9/set.sofa",       "[mode=bytes]http://127.0.0.1:9/set.sofa#mode=nczarr",
        "s3://bucket/set.sofa",              "/dev/zero",                    "/dev/null",
        "/proc/self/mem",                    "/",                            "/nonexistent/dir/set.sofa",
        "relative/set.sofa",                 "set.sofa",                     "~/set.sofa",
        "/etc/passwd",                       "C:\\Users\\set.sofa",          "/tmp/../nonexistent.sofa"
    };

    constexpr const char* dataFiles[] { "Pulse.sofa", "fail-issue-130.sofa", "fail-issue-163.sofa", "fail-issue-75.sofa",
                                        "tester2.sofa", "testfile.sofa", "LICENSES.md" };

    std::string fifoPath;

    // Fuzz bytes as text: as UTF-8 when they are valid UTF-8, else byte by byte as Latin-1. (The framework's
    // strings must not be built from malformed UTF-8; the raw-bytes target covers what its reader does with it.)
    juce::String textFrom (std::string bytes)
    {
        bytes = bytes.substr (0, bytes.find ('\0'));

        if (juce::CharPointer_UTF8::isValidString (bytes.data(), static_cast<int> (bytes.size())))
            return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));

        juce::String text;

        for (unsigned char c : bytes)
            text += juce::String::charToString (static_cast<juce::juce_wchar> (c));

        return text;
    }

    std::string changeCase (const char* name, FuzzedDataProvider& input)
    {
        std::string text (name);
        const auto flips = input.ConsumeIntegral<uint32_t>();

        for (size_t i = 0; i < text.size() && i < 32; ++i)
            if ((flips >> i) & 1u)
                text[i] = static_cast<char> (juce::CharacterFunctions::isUpperCase (static_cast<juce::juce_wchar> (text[i]))
                                                 ? juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (text[i]))
                                                 : juce::CharacterFunctions::toUpperCase (static_cast<juce::juce_wchar> (text[i])));

        return text;
    }

    std::string elementName (FuzzedDataProvider& input)
    {
        const char* known = input.PickValueInArray (names);

        switch (input.ConsumeIntegralInRange (0, 7))
        {
            case 0: return known;
            case 1: return std::string (known) + input.PickValueInArray ({ "2", "_", "x", "-" });   // near miss
            case 2: return std::string (known).substr (0, std::string (known).size() - 1);         // truncated
            case 3:
            {
                // Any other name the XML grammar allows.
                std::string name = "x";
                for (char c : input.ConsumeRandomLengthString (24))
                    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.')
                        name += c;
                return name;
            }
            default: return changeCase (known, input);
        }
    }

    juce::String elementText (FuzzedDataProvider& input)
    {
        switch (input.ConsumeIntegralInRange (0, 11))
        {
            case 0: return input.PickValueInArray (oddNumbers);
            case 1: return juce::String (input.ConsumeFloatingPoint<float>());
            case 2: return juce::String (static_cast<double> (input.ConsumeFloatingPoint<double>()), 20);
            case 3: return juce::String (input.ConsumeIntegral<int64_t>());
            case 4:
            {
                // Long texts: a number or a path made very long.
                const auto repeat = input.ConsumeIntegralInRange<int> (1, 1 << 17);
                const auto unit = juce::String::fromUTF8 (input.PickValueInArray ({ "9", "/a", "0.", " ", "\xc3\xa9", "x" }));
                return input.PickValueInArray ({ juce::String(), juce::String ("/tmp/"), juce::String ("1") })
                       + juce::String::repeatedString (unit, repeat);
            }
            case 5: return "/nonexistent/" + juce::String (input.ConsumeIntegral<uint32_t>()) + ".sofa";
            case 6: return input.PickValueInArray (locations);
            case 7: return juce::String (fifoPath);
            case 8:
                if (input.ConsumeIntegralInRange (0, 7) == 0)   // real loads are slow: keep them rare
                    return juce::String (ORVALINTH_TEST_DATA "/sofa/") + input.PickValueInArray (dataFiles);
                return {};
            case 9: return textFrom (input.ConsumeRandomLengthString (256));
            case 10: return juce::String (input.PickValueInArray (oddNumbers)) + textFrom (input.ConsumeRandomLengthString (8));
            default: return {};
        }
    }

    void fillElement (juce::XmlElement& element, FuzzedDataProvider& input, int depth)
    {
        const int parts = input.ConsumeIntegralInRange (0, 3);

        for (int p = 0; p < parts; ++p)
        {
            if (depth < 2 && input.ConsumeIntegralInRange (0, 7) == 0)
                fillElement (*element.createNewChildElement (elementName (input)), input, depth + 1);  // nested text
            else
                element.addTextElement (elementText (input));
        }

        if (input.ConsumeIntegralInRange (0, 7) == 0)
            element.setAttribute ("value", elementText (input));
    }
    // The framework's wrapping (copyXmlToBinary: magic number, text length, UTF-8 text, zero byte) around the
    // document in the multi-line format: the framework's single-line writer passes a null line ending to strlen
    // for an element that follows text (mixed content), which states written by the processor never hold.
    juce::MemoryBlock wrap (const juce::XmlElement& root)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        const auto text = root.toString();
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
        out << text;
        out.writeByte (0);
        out.flush();
        return block;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    StateFuzzCheck::initialise();

    // A FIFO would block a reader that opened it: the load must refuse it.
    fifoPath = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvalinth-state-fuzz.fifo").getFullPathName().toStdString();
    ::mkfifo (fifoPath.c_str(), 0600);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider input (data, size);

    juce::XmlElement root (rootNames[input.ConsumeIntegralInRange<size_t> (0, std::size (rootNames) - 1)]);
    const int count = input.ConsumeIntegralInRange (0, 24);

    for (int i = 0; i < count; ++i)
        fillElement (*root.createNewChildElement (elementName (input)), input, 0);

    const auto state = wrap (root);
    StateFuzzCheck::run (state.getData(), state.getSize());
    return 0;
}
