# Writes OUT, a header defining QX7D_BUILD_COMMIT: the commit of the tree at SOURCE as
# git describes it ("fde719e5c2a1", "+dirty" when the tree has changes), or "unknown"
# outside a git tree. Run at every build; OUT changes only when the commit does, so
# only what includes it is compiled again.
#   cmake -DSOURCE=... -DOUT=... -P BuildCommit.cmake
set(commit unknown)
find_program(git_program git)
if(git_program)
  execute_process(COMMAND ${git_program} -C ${SOURCE} describe --always --dirty=+dirty --abbrev=12
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND described)
    set(commit ${described})
  endif()
endif()
file(WRITE ${OUT}.new "#define QX7D_BUILD_COMMIT \"${commit}\"\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
