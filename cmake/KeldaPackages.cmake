# Every outside package, found once, here, and one way: CMake's own find module where it has
# one, the package's CMake configuration where Debian ships one, pkg-config otherwise. Modules
# link the targets named here and find nothing themselves; a new package joins this list (and
# tools/packages.sh, which installs it).
find_package(PkgConfig REQUIRED)

find_package(SQLite3 REQUIRED)                                # SQLite::SQLite3
find_package(CURL REQUIRED)                                   # CURL::libcurl
find_package(X11 REQUIRED)                                    # X11::X11, X11::Xfixes, X11::Xext, X11::Xrandr, X11::Xcursor, X11::Xi, X11::Xtst, X11::Xss
# XInput2 and XTest (the input area's hooks and injection) and the screen-saver extension are
# optional to the module, not here.
if(NOT TARGET X11::Xi OR NOT TARGET X11::Xtst OR NOT TARGET X11::Xss)
  message(FATAL_ERROR "XInput2, XTest or the screen-saver extension were not found: tools/packages.sh installs libxi-dev, libxtst-dev and libxss-dev")
endif()
find_package(ZLIB REQUIRED)                                   # ZLIB::ZLIB
find_package(OpenSSL REQUIRED)                                # OpenSSL::Crypto
find_package(Boost 1.74 REQUIRED COMPONENTS system thread chrono)  # Boost::system, Boost::thread, Boost::chrono
find_package(Threads REQUIRED)                                # Threads::Threads
find_package(ALSA REQUIRED)                                   # ALSA::ALSA
find_package(PNG REQUIRED)                                    # PNG::PNG
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)   # PkgConfig::MINIZIP
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)   # PkgConfig::TINYXML
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)   # PkgConfig::JSONCPP
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)  # PkgConfig::SYSTEMD (sd_notify, the journal)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)  # PkgConfig::LIBUSB
pkg_check_modules(LIBMTP REQUIRED IMPORTED_TARGET libmtp)      # PkgConfig::LIBMTP
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)       # PkgConfig::CAIRO
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo pangoft2 fontconfig)  # PkgConfig::PANGOCAIRO
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)  # PkgConfig::FFMPEG
pkg_check_modules(ZMQ REQUIRED IMPORTED_TARGET libzmq)        # PkgConfig::ZMQ
pkg_check_modules(CZMQ REQUIRED IMPORTED_TARGET libczmq)      # PkgConfig::CZMQ
# Crypto++ headers are spelled <crypto++/...>, the folder Debian installs them in.
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)  # PkgConfig::CRYPTOPP
# CivetWeb (the inter-device channel's file share): Debian's CMake configuration names the
# server program of another package, and there is no pkg-config file; the library and its
# header are found directly.
find_library(CIVETWEB_LIBRARY civetweb REQUIRED)
find_path(CIVETWEB_INCLUDE_DIR civetweb.h REQUIRED)
add_library(civetweb::civetweb UNKNOWN IMPORTED)             # civetweb::civetweb
set_target_properties(civetweb::civetweb PROPERTIES IMPORTED_LOCATION ${CIVETWEB_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${CIVETWEB_INCLUDE_DIR} INTERFACE_COMPILE_DEFINITIONS CIVETWEB_DLL_IMPORTS)
pkg_check_modules(LIBDW REQUIRED libdw)                       # headers only: the stack walker loads libdw.so.1 at run time
# RapidJSON is headers only; its configuration names the folder.
find_package(RapidJSON CONFIG REQUIRED)
add_library(RapidJSON::RapidJSON INTERFACE IMPORTED)
target_include_directories(RapidJSON::RapidJSON SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIRS})

if(KELDA_BUILD_TESTS)
  find_package(GTest REQUIRED)                                # GTest::gtest, GTest::gmock
  # The peers of the tests run on Debian's interpreter, which has the Debian packages they
  # import, not on whichever python3 comes first on the PATH (a version manager's shim starts
  # a dozen programs before Python itself).
  if(EXISTS /usr/bin/python3 AND NOT DEFINED Python3_EXECUTABLE)
    set(Python3_EXECUTABLE /usr/bin/python3)
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)       # the peers of the tests
  # The testbeds of made-up devices whose transfers a test answers.
  pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)  # PkgConfig::UMOCKDEV
endif()
