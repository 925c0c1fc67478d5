[playlist]
File1=http://h/a.mp3
Title1=¸è
Length1=-1
File2=b.mp3
NumberOfEntries=2
Version=2
