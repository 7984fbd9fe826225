export { ProjectSkillsPanel } from "./ProjectSkillsPanel";
