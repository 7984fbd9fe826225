export { SkillsScreen } from "./SkillsScreen";
