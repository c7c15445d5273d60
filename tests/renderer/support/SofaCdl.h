#pragma once

#include <map>
#include <string>
#include <vector>

/** A directory under the system's temporary folder, removed with everything in it on destruction. */
class TempDirectory
{
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory (const TempDirectory&) = delete;
    TempDirectory& operator= (const TempDirectory&) = delete;

    std::string file (const std::string& name) const { return path + "/" + name; }

    std::string path;
};

/**
    A small SOFA file written as CDL and made with `ncgen -k nc4` (netCDF-4/HDF5), so that a test can break any
    one rule of the format by changing one field. Attribute values and variable data are CDL text.
*/
struct SofaCdl
{
    struct Variable
    {
        std::string declaration; // "double Data.IR(M, R, N)"
        std::string data;        // "0.5, 0, ..." ; empty: no data section (netCDF fill values)
    };

    std::string dimensions;                        // "M = 2 ; R = 2 ; N = 4 ; I = 1 ; C = 3 ;"
    std::map<std::string, std::string> attributes; // global: name -> CDL value ("\"SOFA\"")
    std::map<std::string, Variable> variables;     // by name
    std::vector<std::string> emptyTextAttributes;  // global text attributes of length 0 (CDL cannot write them)

    /** A valid file: M measurements at azimuths 0, 10, 20, ... (elevation 5, distance 1.5), responses of N samples
        with sample k of measurement m, ear e = (100 m + 10 e + k + 1) / 10000 (peak below 1), rate 48000,
        no Data.Delay. */
    static SofaCdl simple (int m, int n);

    std::string text() const;

    /** Writes the CDL and runs ncgen; the made file's path, or empty when ncgen failed (a failure is added). */
    std::string make (const TempDirectory& directory, const std::string& name) const;
};

/** Writes bytes to a file; false when that fails. */
bool writeFile (const std::string& path, const std::string& bytes);

/** The whole file, or empty. */
std::string readFile (const std::string& path);
