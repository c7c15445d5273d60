/*
 * Loads a SOFA file into a reader that holds its arrays through plain pointers, by the same route
 * as SofaLoader: check, then helper or in-process parse. Each load first releases the previous
 * data and parses into a local staging reader. takeOver moves the staging reader's arrays in only
 * on success, so a failed load leaves this reader empty.
 */
#include "renderer/SofaReader.h"

#include "renderer/SofaFileCheck.h"
#include "renderer/SofaFileParser.h"
#include "renderer/SofaHelperClient.h"

#include <cstdlib>

SofaReader::~SofaReader()
{
    release();
}

int SofaReader::load (const char* path)
{
    release();
    failureReason.clear();
    readByHelper = false;

    {
        // Refuse what needs no parse before starting a process for it.
        SofaFileCheck check;
        if (check.open (path) != 0)
        {
            failureReason = check.failureReason;
            return -1;
        }
    }

    const std::string helper = SofaHelperClient::locate();
    if (helper.empty())
    {
        const int result = loadInProcess (path);
        if (result != 0)
            failureReason += std::string (" (read in-process: ") + helperFileName + " not found)";
        return result;
    }

    readByHelper = true;
    SofaReader staging;
    // On failure, staging's destructor releases whatever it held.
    if (SofaHelperClient::run (helper, path, staging, failureReason) != 0)
        return -1;
    takeOver (staging);
    return 0;
}

int SofaReader::loadInProcess (const char* path)
{
    release();
    failureReason.clear();
    readByHelper = false;

    SofaReader staging;
    if (SofaFileParser::read (path, staging, failureReason) != 0)
        return -1;
    takeOver (staging);
    return 0;
}

void SofaReader::release()
{
    // std::free of a null pointer does nothing, and the pointers are nulled afterwards, so calling
    // release twice frees nothing twice.
    std::free (delays);
    std::free (azimuth);
    std::free (elevation);
    std::free (distance);
    std::free (ir);
    delays = nullptr;
    azimuth = elevation = distance = ir = nullptr;
    fileId = irLength = measurementCount = 0;
    sampleRate = 0;
}

void SofaReader::setHelperPath (const std::string& path)
{
    SofaHelperClient::setPath (path);
}

void SofaReader::setHelperTimeout (int milliseconds)
{
    SofaHelperClient::setTimeout (milliseconds);
}

void SofaReader::takeOver (SofaReader& other) noexcept
{
    fileId = other.fileId;
    irLength = other.irLength;
    sampleRate = other.sampleRate;
    measurementCount = other.measurementCount;
    delays = other.delays;
    azimuth = other.azimuth;
    elevation = other.elevation;
    distance = other.distance;
    ir = other.ir;

    // Nulled before other.release(), which would otherwise free the arrays this reader now holds;
    // release then resets other's counts.
    other.delays = nullptr;
    other.azimuth = other.elevation = other.distance = other.ir = nullptr;
    other.release();
}
