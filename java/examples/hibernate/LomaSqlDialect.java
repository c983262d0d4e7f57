// A Hibernate 3 dialect for the engine, for applications to copy: set
// hibernate.dialect to its class name. Hibernate asks for a dialect of every
// database; this one keeps the generic SQL of Hibernate's base dialect (the
// engine's tables are made by the application's own DDL, not by Hibernate's
// schema tools) and reads a @Lob String as the text it is: the engine keeps
// texts of any length in memo columns (TEXT, CHAR of 255 or more) and hands
// them over by getString, where Hibernate's own mapping asks for getClob.
package examples.hibernate;

import org.hibernate.dialect.Dialect;
import org.hibernate.type.AbstractSingleColumnStandardBasicType;
import org.hibernate.type.descriptor.java.StringTypeDescriptor;
import org.hibernate.type.descriptor.sql.LongVarcharTypeDescriptor;

public class LomaSqlDialect extends Dialect {
    public LomaSqlDialect() {
        addTypeOverride(new AbstractSingleColumnStandardBasicType<String>(LongVarcharTypeDescriptor.INSTANCE,
                                                                          StringTypeDescriptor.INSTANCE) {
            @Override
            public String getName() {
                return "materialized_clob";  // the type Hibernate gives a @Lob String
            }
        });
    }
}
