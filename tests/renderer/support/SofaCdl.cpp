/*
 * Support for building SOFA files. TempDirectory makes a unique folder under the system temporary
 * path and removes it recursively on destruction. SofaCdl keeps the dimensions, global attributes
 * and variables as CDL text, and text() renders them. make() writes that text, runs ncgen on it
 * and then adds zero-length text attributes through the netCDF library. Failures are added as
 * non-fatal gtest failures and returned as an empty path, so a caller must check for empty before
 * loading.
 */
#include "support/SofaCdl.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

TempDirectory::TempDirectory()
{
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so the pattern is passed through
    // its writable data and kept as the path only on success.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvalinth-test-XXXXXX").string();
    if (::mkdtemp (pattern.data()) != nullptr)
        path = pattern;
    else
        ADD_FAILURE() << "cannot make a temporary directory";
}

TempDirectory::~TempDirectory()
{
    std::error_code ignored;
    // A failed construction leaves path empty, and that case is skipped. The error_code overload
    // keeps a failed removal from throwing out of the destructor.
    if (! path.empty())
        std::filesystem::remove_all (path, ignored);
}

SofaCdl SofaCdl::simple (int m, int n)
{
    SofaCdl cdl;
    cdl.dimensions = "M = " + std::to_string (m) + " ; R = 2 ; N = " + std::to_string (n) + " ; I = 1 ; C = 3 ;";
    cdl.attributes["Conventions"] = "\"SOFA\"";
    cdl.attributes["SOFAConventions"] = "\"SimpleFreeFieldHRIR\"";

    std::ostringstream ir, positions;
    for (int i = 0; i < m; ++i)
    {
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < n; ++k)
                ir << (i + e + k > 0 ? ", " : "") << (100 * i + 10 * e + k + 1) / 10000.0;
        // Each row gives azimuth 10 i, elevation 5 and distance 1.5, so three values per
        // measurement match C = 3.
        positions << (i > 0 ? ", " : "") << 10 * i << ", 5, 1.5";
    }
    cdl.variables["Data.IR"] = { "double Data.IR(M, R, N)", ir.str() };
    cdl.variables["Data.SamplingRate"] = { "double Data.SamplingRate(I)", "48000" };
    cdl.variables["SourcePosition"] = { "double SourcePosition(M, C)", positions.str() };
    return cdl;
}

std::string SofaCdl::text() const
{
    std::ostringstream out;
    out << "netcdf fixture {\n";
    if (! dimensions.empty())
        out << "dimensions:\n  " << dimensions << "\n";
    out << "variables:\n";
    // Declarations, then global attributes, then data. std::map yields each group in name order,
    // so equal contents always render to the same text.
    for (const auto& [name, variable] : variables)
        out << "  " << variable.declaration << " ;\n";
    for (const auto& [name, value] : attributes)
        out << "  :" << name << " = " << value << " ;\n";
    out << "data:\n";
    for (const auto& [name, variable] : variables)
        if (! variable.data.empty())
            out << "  " << name << " = " << variable.data << " ;\n";
    out << "}\n";
    return out.str();
}

std::string SofaCdl::make (const TempDirectory& directory, const std::string& name) const
{
    const std::string cdlPath = directory.file (name + ".cdl");
    const std::string sofaPath = directory.file (name + ".sofa");
    if (! writeFile (cdlPath, text()))
    {
        ADD_FAILURE() << "cannot write " << cdlPath;
        return {};
    }
    // Both paths are wrapped in single quotes for the shell. stderr is merged into stdout so that
    // ncgen's messages land in the test output.
    const std::string command = std::string (ORVALINTH_NCGEN) + " -k nc4 -o '" + sofaPath + "' '" + cdlPath + "' 2>&1";
    const int status = std::system (command.c_str());
    if (status != 0)
    {
        ADD_FAILURE() << "ncgen failed for:\n" << text();
        return {};
    }
    // CDL cannot write a zero-length text attribute, so these are added after ncgen by reopening
    // the file for writing and entering define mode.
    if (! emptyTextAttributes.empty())
    {
        int ncid = 0;
        bool ok = nc_open (sofaPath.c_str(), NC_WRITE, &ncid) == NC_NOERR;
        ok = ok && nc_redef (ncid) == NC_NOERR;
        for (const auto& attribute : emptyTextAttributes)
            ok = ok && nc_put_att_text (ncid, NC_GLOBAL, attribute.c_str(), 0, "") == NC_NOERR;
        // The file is closed whenever nc_open set a non-zero id, even if a later step failed.
        if (ncid != 0)
            nc_close (ncid);
        if (! ok)
        {
            ADD_FAILURE() << "cannot write the empty attributes";
            return {};
        }
    }
    return sofaPath;
}

bool writeFile (const std::string& path, const std::string& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    // The stream state after the write reports both a failed open and a short write.
    return static_cast<bool> (out);
}

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
