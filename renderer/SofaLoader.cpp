/*
 * Runs the path check, then the helper when one can be located, or else the in-process parser, and
 * records in the result which route was taken. The two setters forward to SofaHelperClient's
 * shared settings.
 */
#include "renderer/SofaLoader.h"

#include "renderer/SofaFileCheck.h"
#include "renderer/SofaFileParser.h"
#include "renderer/SofaHelperClient.h"

SofaLoadResult SofaLoader::load (const char* path)
{
    SofaLoadResult result;
    {
        // Refuse what needs no parse before starting a process for it.
        SofaFileCheck check;
        // The inner block ends the check's lifetime before any helper or parser is started.
        if (check.open (path) != 0)
        {
            result.failureReason = check.failureReason;
            return result;
        }
    }

    const std::string helper = SofaHelperClient::locate();
    if (helper.empty())
    {
        result = loadInProcess (path);
        if (! result.loaded())
            result.failureReason += std::string (" (read in-process: ") + SofaHelperClient::fileName + " not found)";
        return result;
    }

    result.readByHelper = true;
    // The return value is not needed here: on failure run leaves data empty with a reason, so
    // loaded() already tells.
    SofaHelperClient::run (helper, path, result.data, result.failureReason);
    return result;
}

SofaLoadResult SofaLoader::loadInProcess (const char* path)
{
    SofaLoadResult result;
    SofaFileParser::read (path, result.data, result.failureReason);
    return result;
}

void SofaLoader::setHelperPath (const std::string& path)
{
    SofaHelperClient::setPath (path);
}

void SofaLoader::setHelperTimeout (int milliseconds)
{
    SofaHelperClient::setTimeout (milliseconds);
}
