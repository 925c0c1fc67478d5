[playlist]
File999999999999=x
Title0=y
File-1=z
file3=w
