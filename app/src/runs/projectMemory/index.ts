export { ConnectedServicesPicker } from "./ConnectedServicesPicker";
export { ProjectMemoryPanel } from "./ProjectMemoryPanel";
