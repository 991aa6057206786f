# Dependencies point down: fails when a file of a lower folder includes a
# header of a folder above it. Run as: cmake -DROOT=<source dir> -P CheckLayers.cmake
#
# Each rule: the folder, then the folders its files must not include.
set(windows "app|views|editing|printing|contacts")
set(rules
  "platform:${windows}"
  "model:${windows}|comm"
  "settings:${windows}"
  "cache:${windows}|comm"
  "comm:${windows}"
  "app:printing|contacts"
  "views:printing|contacts"
  "editing:printing|contacts"
  "printing:contacts")

set(failures "")
foreach(rule IN LISTS rules)
  string(REPLACE ":" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 above)
  file(GLOB_RECURSE files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  # The program's main (app/main/) puts the upper folders' services into the
  # client: it is the one place that sees them all.
  list(FILTER files EXCLUDE REGEX "/app/main/")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${above})/")
    foreach(line IN LISTS includes)
      file(RELATIVE_PATH rel "${ROOT}" "${file}")
      string(STRIP "${line}" line)
      string(APPEND failures "  ${rel}: ${line}\n")
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes that point up:\n${failures}")
endif()
