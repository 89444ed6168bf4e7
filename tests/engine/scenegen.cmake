# Synthetic mould scenes, shared by the engine's tests and the benchmarks.
if(NOT TARGET clearmould_scenegen)
  find_package(OpenCV REQUIRED COMPONENTS core imgproc)
  add_library(clearmould_scenegen STATIC
    ${CMAKE_SOURCE_DIR}/tests/engine/scenegen.cpp ${CMAKE_SOURCE_DIR}/tests/engine/scenegen.h)
  target_include_directories(clearmould_scenegen PUBLIC ${CMAKE_SOURCE_DIR})
  target_include_directories(clearmould_scenegen SYSTEM PUBLIC ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(clearmould_scenegen PUBLIC ${OpenCV_LIBS})
endif()
