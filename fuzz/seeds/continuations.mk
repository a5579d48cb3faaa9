X = a \
    $(B) \
    c
all: x \
 y
	echo $(X \
  )
.RECIPEPREFIX = >
r:
> echo $@
Y = $(unterminated ${also
include $(DIR)/a.mk b\ c.mk # comment
-include
vpath %.c src
$x = 1
