'XOR, AND and OR of two inputs: in1 in2, then XOR AND OR'
0 0    0 0 0
0 1    1 0 1
1 0    1 0 1
1 1    0 1 1
