# Writes the page's service worker (OUTPUT) from its template (TEMPLATE)
# with the list of the page's files in PAGE_DIR and a version named after
# their contents, so that a new build replaces the files kept offline.
#   cmake -DPAGE_DIR=... -DTEMPLATE=... -DOUTPUT=... -P web_offline.cmake
file(GLOB_RECURSE files RELATIVE ${PAGE_DIR} ${PAGE_DIR}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(list "\"./\"")
set(sums "")
foreach(file ${files})
  file(SHA256 ${PAGE_DIR}/${file} sum)
  string(APPEND sums "${file} ${sum}\n")
  string(APPEND list ", \"${file}\"")
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 version)
set(VERSION "tresko-${version}")
set(FILES "${list}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
