// The entity of the JPA scenario: one attribute for each column type the
// engine has, mapped onto a table the scenario makes itself (see
// JpaScenarioTest.TABLE), with the key assigned by the application and a
// version column for optimistic locking.
package jpa;

import java.math.BigDecimal;
import java.util.Arrays;
import java.util.Date;
import javax.persistence.Column;
import javax.persistence.Entity;
import javax.persistence.EnumType;
import javax.persistence.Enumerated;
import javax.persistence.Id;
import javax.persistence.Lob;
import javax.persistence.Table;
import javax.persistence.Temporal;
import javax.persistence.TemporalType;
import javax.persistence.Version;

@Entity
@Table(name = "POLICY")
public class Policy {
    public enum Kind { CAR, VAN, TRUCK }

    @Id
    @Column(name = "ID")
    private Integer id;

    @Version
    @Column(name = "REVISION")
    private int revision;

    @Column(name = "HOLDER")
    private String holder;

    @Column(name = "PLATE")
    private String plate;

    @Lob
    @Column(name = "REMARKS")
    private String remarks;

    @Enumerated(EnumType.STRING)
    @Column(name = "KIND")
    private Kind kind;

    @Column(name = "PREMIUM")
    private BigDecimal premium;

    @Column(name = "RATE")
    private double rate;

    @Column(name = "CLAIMS")
    private int claims;

    @Column(name = "DRIVERS")
    private short drivers;

    @Column(name = "SFCLASS")
    private byte sfClass;

    @Column(name = "MILEAGE")
    private long mileage;

    @Column(name = "ACTIVE")
    private boolean active;

    @Temporal(TemporalType.DATE)
    @Column(name = "STARTS")
    private Date starts;

    @Temporal(TemporalType.TIME)
    @Column(name = "CALLTIME")
    private Date callTime;

    @Temporal(TemporalType.TIMESTAMP)
    @Column(name = "CHANGED")
    private Date changed;

    @Column(name = "TAG")
    private byte[] tag;

    public Policy() {}

    public Integer getId() { return id; }
    public void setId(Integer id) { this.id = id; }
    public int getRevision() { return revision; }
    public String getHolder() { return holder; }
    public void setHolder(String holder) { this.holder = holder; }
    public String getPlate() { return plate; }
    public void setPlate(String plate) { this.plate = plate; }
    public String getRemarks() { return remarks; }
    public void setRemarks(String remarks) { this.remarks = remarks; }
    public Kind getKind() { return kind; }
    public void setKind(Kind kind) { this.kind = kind; }
    public BigDecimal getPremium() { return premium; }
    public void setPremium(BigDecimal premium) { this.premium = premium; }
    public double getRate() { return rate; }
    public void setRate(double rate) { this.rate = rate; }
    public int getClaims() { return claims; }
    public void setClaims(int claims) { this.claims = claims; }
    public short getDrivers() { return drivers; }
    public void setDrivers(short drivers) { this.drivers = drivers; }
    public byte getSfClass() { return sfClass; }
    public void setSfClass(byte sfClass) { this.sfClass = sfClass; }
    public long getMileage() { return mileage; }
    public void setMileage(long mileage) { this.mileage = mileage; }
    public boolean isActive() { return active; }
    public void setActive(boolean active) { this.active = active; }
    public Date getStarts() { return starts; }
    public void setStarts(Date starts) { this.starts = starts; }
    public Date getCallTime() { return callTime; }
    public void setCallTime(Date callTime) { this.callTime = callTime; }
    public Date getChanged() { return changed; }
    public void setChanged(Date changed) { this.changed = changed; }
    public byte[] getTag() { return tag; }
    public void setTag(byte[] tag) { this.tag = tag; }

    /** The attributes the application sets, as text (the dates by their instants), for comparisons. */
    public String state() {
        return id + "|" + holder + "|" + plate + "|" + remarks + "|" + kind + "|" + premium + "|" + rate
            + "|" + claims + "|" + drivers + "|" + sfClass + "|" + mileage + "|" + active + "|" + instant(starts) + "|"
            + instant(callTime) + "|" + instant(changed) + "|" + Arrays.toString(tag);
    }

    private static Object instant(Date d) {
        return d == null ? null : d.getTime();
    }
}
