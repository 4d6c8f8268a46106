# SPDX-License-Identifier: GPL-3.0-or-later
# Entry points for shared libraries that are opened at their first call
# instead of at start: for each function a library exports, a jump through a
# table whose entries first point at a resolver. The resolver
# (src/platform/DeferredLibraries.cpp) opens the libraries, fills the table
# and goes on into the real function, so callers and headers stay as they are.
#
#   overhead_deferred_library_stubs(<out.cpp> <library files...>
#                                   [DEFINED_HERE <functions...>])
#
# Writes <out.cpp> with the jumps (x86-64 assembly), the library names to
# open (their sonames) and each function's name and library. Functions are
# C ones and C++ ones by their mangled names; those named after DEFINED_HERE
# get no jump, the program defining them itself. CMake runs again when a
# library file changes.

function(overhead_deferred_library_stubs out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEFINED_HERE")
  foreach(name IN LISTS arg_DEFINED_HERE)
    set(seen_${name} TRUE)
  endforeach()
  set(sonames "")
  set(entries "")
  set(jumps "")
  set(thunks "")
  set(table "")
  set(index 0)
  set(library 0)
  foreach(file IN LISTS arg_UNPARSED_ARGUMENTS)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT headers MATCHES "SONAME +([^\n ]+)")
      message(FATAL_ERROR "no soname in ${file}")
    endif()
    string(APPEND sonames "    \"${CMAKE_MATCH_1}\",\n")
    execute_process(COMMAND "${CMAKE_NM}" -D --defined-only "${file}" OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cannot list the functions of ${file}")
    endif()
    string(REPLACE "\n" ";" lines "${symbols}")
    foreach(line IN LISTS lines)
      # Functions only ("T"), by their plain name (the default version).
      if(NOT line MATCHES "^[0-9a-f]+ T ([A-Za-z][A-Za-z0-9_]*|_Z[A-Za-z0-9_]+)(@.*)?$")
        continue()
      endif()
      set(name "${CMAKE_MATCH_1}")
      # A variable each: a list searched per name grows with the square of the
      # names, thousands in a C++ library.
      if(seen_${name})
        continue()
      endif()
      set(seen_${name} TRUE)
      math(EXPR offset "${index} * 8")
      string(APPEND entries "    {\"${name}\", ${library}},\n")
      string(APPEND jumps
        "    .globl ${name}\n    .hidden ${name}\n    .type ${name},@function\n    .p2align 4\n"
        "${name}:\n    jmp *overhead_deferred_table+${offset}(%rip)\n    .size ${name},.-${name}\n")
      string(APPEND thunks ".Lresolve_${index}:\n    movl $${index}, %r11d\n    jmp overhead_deferred_resolve_saving\n")
      string(APPEND table "    .quad .Lresolve_${index}\n")
      math(EXPR index "${index} + 1")
    endforeach()
    math(EXPR library "${library} + 1")
  endforeach()
  if(index EQUAL 0)
    message(FATAL_ERROR "no functions found in ${arg_UNPARSED_ARGUMENTS}")
  endif()

  set(text "// Made by cmake/DeferredLibraries.cmake from the libraries on this machine.\n")
  string(APPEND text "#include \"platform/DeferredLibraries.h\"\n\n")
  string(APPEND text "namespace DeferredLibraries {\nconst char* const kLibraries[] = {\n${sonames}};\n")
  string(APPEND text "const int kLibraryCount = sizeof(kLibraries) / sizeof(kLibraries[0]);\n")
  string(APPEND text "const Function kFunctions[] = {\n${entries}};\nconst int kFunctionCount = ${index};\n}\n\n")
  # The resolver keeps every argument register (and %al, the vector count of
  # a variadic call) for the function it goes on into.
  string(APPEND text "__asm__(R\"(\n    .text\n${jumps}\n    .p2align 4\n${thunks}\n")
  string(APPEND text [=[
    .p2align 4
    .type overhead_deferred_resolve_saving,@function
overhead_deferred_resolve_saving:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    subq $192, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movq %rax, 48(%rsp)
    movdqa %xmm0, 64(%rsp)
    movdqa %xmm1, 80(%rsp)
    movdqa %xmm2, 96(%rsp)
    movdqa %xmm3, 112(%rsp)
    movdqa %xmm4, 128(%rsp)
    movdqa %xmm5, 144(%rsp)
    movdqa %xmm6, 160(%rsp)
    movdqa %xmm7, 176(%rsp)
    movl %r11d, %edi
    call overhead_deferred_resolve
    movq %rax, %r11
    movq 0(%rsp), %rdi
    movq 8(%rsp), %rsi
    movq 16(%rsp), %rdx
    movq 24(%rsp), %rcx
    movq 32(%rsp), %r8
    movq 40(%rsp), %r9
    movq 48(%rsp), %rax
    movdqa 64(%rsp), %xmm0
    movdqa 80(%rsp), %xmm1
    movdqa 96(%rsp), %xmm2
    movdqa 112(%rsp), %xmm3
    movdqa 128(%rsp), %xmm4
    movdqa 144(%rsp), %xmm5
    movdqa 160(%rsp), %xmm6
    movdqa 176(%rsp), %xmm7
    movq %rbp, %rsp
    popq %rbp
    .cfi_def_cfa %rsp, 8
    jmp *%r11
    .cfi_endproc
    .size overhead_deferred_resolve_saving,.-overhead_deferred_resolve_saving

    .data
    .p2align 3
    .globl overhead_deferred_table
    .hidden overhead_deferred_table
overhead_deferred_table:
]=])
  string(APPEND text "${table}    .text\n)\");\n")
  # Rewritten only when it changes, so a new configure rebuilds nothing.
  if(EXISTS "${out}")
    file(READ "${out}" old)
  else()
    set(old "")
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${out}" "${text}")
  endif()
endfunction()
