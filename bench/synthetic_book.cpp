// Placeholder: the benchmark build links this file into every benchmark; the synthetic corpus
// generator takes its place when it arrives.
