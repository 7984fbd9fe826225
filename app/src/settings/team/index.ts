export { TeamSection } from "./TeamSection";
