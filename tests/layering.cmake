# Fails when a core folder (model, items, editing, rebuild, history) includes a header of the folders
# built on it (platform, app, cli) or of Qt: the core is plain C++ that both front ends share.
file(GLOB_RECURSE sources "${ROOT}/src/model/*" "${ROOT}/src/items/*" "${ROOT}/src/editing/*"
     "${ROOT}/src/rebuild/*" "${ROOT}/src/history/*")
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^#include [<\"](platform|app|cli)/|^#include <Q")
  foreach(line IN LISTS lines)
    string(APPEND found "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "The core includes what is built on it:${found}")
endif()
list(LENGTH sources count)
message(STATUS "layering: ${count} core files include nothing above the core")
