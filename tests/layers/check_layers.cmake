# Run by CTest as `cmake -P`: shows that each layer's view of the source tree lets it include
# its own folder and the folders below it, and nothing else: http/ and mirror/ build on
# platform/ alone, crawl/ on all three, and front/ (the front ends' shared start-up) on the
# whole engine. For every pair it compiles a probe that asks whether a header of the other
# folder can be found from the layer's view.
#   -DCOMPILER=... -DVIEWS=<build>/layer-views -DSOURCE=<top> -DWORK=<scratch folder>
cmake_policy(VERSION 3.20)
set(layers platform http mirror crawl front)
set(headers platform/winsock.h http/connection.h mirror/url_path.h crawl/crawl_context.h front/options.h)
set(sees_platform platform)
set(sees_http platform http)
set(sees_mirror platform mirror)
set(sees_crawl platform http mirror crawl)
set(sees_front platform http mirror crawl front)
file(MAKE_DIRECTORY ${WORK})
set(failures "")
foreach(layer IN LISTS layers)
  foreach(other header IN ZIP_LISTS layers headers)
    set(probe ${WORK}/${layer}-includes-${other}.cpp)
    file(WRITE ${probe} "#if !__has_include(\"${header}\")\n#error not visible\n#endif\n")
    execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${VIEWS}/${layer} ${probe}
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(other IN_LIST sees_${layer})
      if(NOT result EQUAL 0)
        list(APPEND failures "${layer}/ cannot include ${header}")
      endif()
    elseif(result EQUAL 0)
      list(APPEND failures "${layer}/ can include ${header}")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "layers: ${failures}")
endif()
message(STATUS "layers: each sees only itself and the layers below")
