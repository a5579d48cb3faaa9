CC ?= cc
CFLAGS := -O2 -Wall
SRCS = main.c util.c
OBJS = $(SRCS:.c=.o)

.PHONY: all clean
all: prog

prog: $(OBJS)
	$(CC) $(LDFLAGS) -o $@ $^

%.o: %.c
	@echo "CC $<"
	-$(CC) $(CFLAGS) -c $< -o $@

clean: ; rm -f prog $(OBJS) # tidy
