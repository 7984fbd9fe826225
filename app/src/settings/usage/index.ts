export { UsageSection } from "./UsageSection";
