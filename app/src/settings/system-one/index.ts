// The fast judge "System One".
export { isHttpUrl, systemOneKinds, systemOneModes, type SystemOneMode } from "./kinds";
export { systemOneStore, type SystemOneProvider, type SystemOneSpec } from "./systemOneStore";
export { systemOneKeys, useSystemOne } from "./useSystemOne";
export { SystemOneSection } from "./SystemOneSection";
