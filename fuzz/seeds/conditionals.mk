ifeq ($(OS),Windows_NT)
EXE := .exe
else ifeq (a,a)
EXE :=
else
EXE = never
endif
ifdef DEBUG
  ifneq "$(DEBUG)" "0"
CFLAGS += -g
  endif
endif
else
endif
ifndef X
