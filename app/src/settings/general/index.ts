export { AccountSection } from "./AccountSection";
export { ProjectsFolderSection } from "./ProjectsFolderSection";
export { TelemetrySection } from "./TelemetrySection";
export { UpdatesSection } from "./UpdatesSection";
