# Writes the scripting guide as a page of its own (run with cmake -P):
#   cmake -DCMARK=... -DSOURCE=docs/scripting.md -DOUTPUT=page/guide.html -P web_guide.cmake
execute_process(COMMAND ${CMARK} ${SOURCE} OUTPUT_VARIABLE body RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmark could not convert ${SOURCE}")
endif()
file(WRITE ${OUTPUT} "<!doctype html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>Writing scripts for tresko</title>
<link rel=\"icon\" type=\"image/png\" sizes=\"32x32\" href=\"tresko-32.png\">
<link rel=\"stylesheet\" href=\"guide.css\">
</head>
<body>
<main>
${body}</main>
</body>
</html>
")
