top: X = $(Y)
top: sub
sub: ; echo $(X)
a b: T = 1
a b:
	echo $(T)
export A
A = $(B) $(if ,$(DEAD),$(LIVE))
unexport A
.EXPORT_ALL_VARIABLES:
unexport
export
B += more $(C)
%.o: P=1; cc
