# The JPEG library as the target jichuan_jpeg_library: on Windows the static build that
# tools/build-jpeg.sh leaves in build/third-party, natively the system's libjpeg-turbo.
if(TARGET jichuan_jpeg_library)
  return()
endif()

add_library(jichuan_jpeg_library INTERFACE)
if(WIN32)
  set(jpeg_root ${PROJECT_SOURCE_DIR}/build/third-party/jpeg-${JICHUAN_WINDOWS_TARGET})
  if(NOT EXISTS ${jpeg_root}/lib/libjpeg.a)
    message(FATAL_ERROR "No JPEG library at ${jpeg_root}: run tools/setup.sh (tools/build-jpeg.sh) first")
  endif()
  target_include_directories(jichuan_jpeg_library SYSTEM INTERFACE ${jpeg_root}/include)
  target_link_libraries(jichuan_jpeg_library INTERFACE ${jpeg_root}/lib/libjpeg.a)
else()
  find_package(JPEG REQUIRED)
  target_link_libraries(jichuan_jpeg_library INTERFACE JPEG::JPEG)
endif()
