define RUN =
	echo $(1) $$(PWD)
	$(if $(V),,@)true
endef
override define LIST
a b \
c
endef
export define E
x
endef
$(eval $(call RUN,hello))
define UNCLOSED
body $(Q
