#pragma once

#include <mutex>

/**
    The one lock every use of netCDF in this process takes: netCDF and HDF5 keep global state and are built
    without thread safety, and several plug-in instances share them.

    Threads: [non-audio threads only] hold it from nc_open to nc_close; never take it on the audio thread.
*/
std::mutex& netcdfMutex() noexcept;
