export { memoryKinds, memoryFacts, firstCharacters } from "./memoryItems";
export { MemoryList, type MemoryListProps } from "./MemoryList";
export { MemorySection } from "./MemorySection";
