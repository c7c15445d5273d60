// The netCDF functions the in-process SOFA parser calls, loaded from the system's library on first use. Linking
// netCDF would load it and its forty-odd dependencies (HDF5, curl, TLS, Kerberos, ICU...) into every process that
// links the engine, before main: most of a command-line render's start-up and of a plug-in's load time, although
// SOFA files are normally read by the helper process. Hidden, so that nothing outside the engine binds to them.
#include <dlfcn.h>
#include <netcdf.h>

#include <string>

namespace
{
    struct Library
    {
        void* handle = nullptr;
        std::string failure;

        Library()
        {
            handle = dlopen (ORVALINTH_NETCDF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
            {
                const char* reason = dlerror();
                failure = std::string ("the netCDF library (" ORVALINTH_NETCDF_LIBRARY ") could not be loaded")
                          + (reason != nullptr ? std::string (": ") + reason : std::string());
            }
        }
        // Never unloaded: HDF5 keeps process-wide state.
    };

    const Library& library()
    {
        static const Library loaded;
        return loaded;
    }

    template <typename Function>
    Function lookUp (const char* name) noexcept
    {
        const Library& l = library();
        return l.handle != nullptr ? reinterpret_cast<Function> (dlsym (l.handle, name)) : nullptr;
    }
}

#define ORVALINTH_NETCDF_FORWARD(name, parameters, arguments)                                                      \
    extern "C" __attribute__ ((visibility ("hidden"))) int name parameters                                        \
    {                                                                                                          \
        static const auto function = lookUp<decltype (&::name)> (#name);                                       \
        return function != nullptr ? function arguments : NC_ENOTBUILT;                                        \
    }

ORVALINTH_NETCDF_FORWARD (nc_open, (const char* path, int mode, int* ncidp), (path, mode, ncidp))
ORVALINTH_NETCDF_FORWARD (nc_close, (int ncid), (ncid))
ORVALINTH_NETCDF_FORWARD (nc_inq, (int ncid, int* ndimsp, int* nvarsp, int* nattsp, int* unlimdimidp),
                          (ncid, ndimsp, nvarsp, nattsp, unlimdimidp))
ORVALINTH_NETCDF_FORWARD (nc_inq_dim, (int ncid, int dimid, char* name, size_t* lenp), (ncid, dimid, name, lenp))
ORVALINTH_NETCDF_FORWARD (nc_inq_dimname, (int ncid, int dimid, char* name), (ncid, dimid, name))
ORVALINTH_NETCDF_FORWARD (nc_inq_dimlen, (int ncid, int dimid, size_t* lenp), (ncid, dimid, lenp))
ORVALINTH_NETCDF_FORWARD (nc_inq_attlen, (int ncid, int varid, const char* name, size_t* lenp),
                          (ncid, varid, name, lenp))
ORVALINTH_NETCDF_FORWARD (nc_get_att_text, (int ncid, int varid, const char* name, char* ip), (ncid, varid, name, ip))
ORVALINTH_NETCDF_FORWARD (nc_inq_varid, (int ncid, const char* name, int* varidp), (ncid, name, varidp))
ORVALINTH_NETCDF_FORWARD (nc_inq_varndims, (int ncid, int varid, int* ndimsp), (ncid, varid, ndimsp))
ORVALINTH_NETCDF_FORWARD (nc_inq_vardimid, (int ncid, int varid, int* dimidsp), (ncid, varid, dimidsp))
ORVALINTH_NETCDF_FORWARD (nc_get_var_float, (int ncid, int varid, float* ip), (ncid, varid, ip))
ORVALINTH_NETCDF_FORWARD (nc_get_var_int, (int ncid, int varid, int* ip), (ncid, varid, ip))
ORVALINTH_NETCDF_FORWARD (nc_get_vara_float, (int ncid, int varid, const size_t* startp, const size_t* countp, float* ip),
                          (ncid, varid, startp, countp, ip))
ORVALINTH_NETCDF_FORWARD (nc_get_vara_uint,
                          (int ncid, int varid, const size_t* startp, const size_t* countp, unsigned int* ip),
                          (ncid, varid, startp, countp, ip))
#undef ORVALINTH_NETCDF_FORWARD

extern "C" __attribute__ ((visibility ("hidden"))) const char* nc_strerror (int status)
{
    static const auto function = lookUp<decltype (&::nc_strerror)> ("nc_strerror");
    if (function != nullptr)
        return function (status);
    const std::string& failure = library().failure;
    return failure.empty() ? "the netCDF library has no nc_strerror" : failure.c_str();
}
