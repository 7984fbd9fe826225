export { ConnectedServicesSection } from "./ConnectedServicesSection";
export { ServiceIcon } from "./ServiceIcon";
export { serviceSearchKey, useServiceSearch } from "./useServiceSearch";
