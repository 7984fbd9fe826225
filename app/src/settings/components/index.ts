export { ComponentsSection } from "./ComponentsSection";
